#!/usr/bin/python3
"""Writes the built-in citation files of the caption templates.

Run by hand from the repository root after changing a reference or a key:

    /usr/bin/python3 tools/captions/make_citations.py

One file per literature key, resources/private/Citations/<key>.htm, holding
one reference paragraph. The option packs name a method with extras as
"key (key2)" or "key (key2,key3)"; each such combination the packs can form
gets a file whose paragraph joins the references. The C++ tests check that
every key the packs produce has its file.
"""

import os

REFERENCES = {
    "Adachi_and_Hasegawa_1996": "Adachi J. and Hasegawa M. (1996). Model of amino acid "
    "substitution in proteins encoded by mitochondrial DNA. <i>Journal of Molecular "
    "Evolution</i> 42:459-468.",
    "Adachi_et_al_2000": "Adachi J., Waddell P.J., Martin W. and Hasegawa M. (2000). Plastid "
    "genome phylogeny and a model of amino acid substitution for proteins encoded by "
    "chloroplast DNA. <i>Journal of Molecular Evolution</i> 50:348-358.",
    "Comeron_1995": "Comeron J.M. (1995). A method for estimating the numbers of synonymous "
    "and nonsynonymous substitutions per site. <i>Journal of Molecular Evolution</i> "
    "41:1152-1159.",
    "Dayhoff_et_al_1978": "Dayhoff M.O., Schwartz R.M. and Orcutt B.C. (1978). A model of "
    "evolutionary change in proteins. In Dayhoff M.O. (ed.) <i>Atlas of Protein Sequence and "
    "Structure</i>, volume 5, supplement 3, pp. 345-352. National Biomedical Research "
    "Foundation, Washington DC.",
    "Dimmic_et_al_2002": "Dimmic M.W., Rest J.S., Mindell D.P. and Goldstein R.A. (2002). "
    "rtREV: an amino acid substitution matrix for inference of retrovirus and reverse "
    "transcriptase phylogeny. <i>Journal of Molecular Evolution</i> 55:65-73.",
    "Eck_and_Dayhoff_1966": "Eck R.V. and Dayhoff M.O. (1966). <i>Atlas of Protein Sequence "
    "and Structure</i>. National Biomedical Research Foundation, Silver Spring, Maryland.",
    "Felsenstein_1981": "Felsenstein J. (1981). Evolutionary trees from DNA sequences: a "
    "maximum likelihood approach. <i>Journal of Molecular Evolution</i> 17:368-376.",
    "Hasegawa_et_al_1985": "Hasegawa M., Kishino H. and Yano T. (1985). Dating of the "
    "human-ape splitting by a molecular clock of mitochondrial DNA. <i>Journal of Molecular "
    "Evolution</i> 22:160-174.",
    "Jones_et_al_1992": "Jones D.T., Taylor W.R. and Thornton J.M. (1992). The rapid "
    "generation of mutation data matrices from protein sequences. <i>Computer Applications in "
    "the Biosciences</i> 8:275-282.",
    "Jukes_and_Cantor_1969": "Jukes T.H. and Cantor C.R. (1969). Evolution of protein "
    "molecules. In Munro H.N. (ed.) <i>Mammalian Protein Metabolism</i>, pp. 21-132. "
    "Academic Press, New York.",
    "Kimura_1980": "Kimura M. (1980). A simple method for estimating evolutionary rates of "
    "base substitutions through comparative studies of nucleotide sequences. <i>Journal of "
    "Molecular Evolution</i> 16:111-120.",
    "Kumar_and_Gadagkar_2001": "Kumar S. and Gadagkar S.R. (2001). Disparity index: a simple "
    "statistic to measure and test the homogeneity of substitution patterns between molecular "
    "sequences. <i>Genetics</i> 158:1321-1327.",
    "Kumar_et_al_2012": "Kumar S., Filipski A.J., Battistuzzi F.U., Kosakovsky Pond S.L. and "
    "Tamura K. (2012). Statistics and truth in phylogenomics. <i>Molecular Biology and "
    "Evolution</i> 29:457-472.",
    "Le_and_Gascuel_2008": "Le S.Q. and Gascuel O. (2008). An improved general amino acid "
    "replacement matrix. <i>Molecular Biology and Evolution</i> 25:1307-1320.",
    "Li_et_al_1985": "Li W.-H., Wu C.-I. and Luo C.-C. (1985). A new method for estimating "
    "synonymous and nonsynonymous rates of nucleotide substitution considering the relative "
    "likelihood of nucleotide and codon changes. <i>Molecular Biology and Evolution</i> "
    "2:150-174.",
    "Nei_and_Gojobori_1986": "Nei M. and Gojobori T. (1986). Simple methods for estimating "
    "the numbers of synonymous and nonsynonymous nucleotide substitutions. <i>Molecular "
    "Biology and Evolution</i> 3:418-426.",
    "Nei_and_Kumar_2000": "Nei M. and Kumar S. (2000). <i>Molecular Evolution and "
    "Phylogenetics</i>. Oxford University Press, New York.",
    "Pamilo_and_Bianchi_1993": "Pamilo P. and Bianchi N.O. (1993). Evolution of the Zfx and "
    "Zfy genes: rates and interdependence between the genes. <i>Molecular Biology and "
    "Evolution</i> 10:271-281.",
    "Rzhetsky_and_Nei_1992": "Rzhetsky A. and Nei M. (1992). A simple method for estimating "
    "and testing minimum-evolution trees. <i>Molecular Biology and Evolution</i> 9:945-967.",
    "Rzhetsky_et_al_1995": "Rzhetsky A., Kumar S. and Nei M. (1995). Four-cluster analysis: "
    "a simple method to test phylogenetic hypotheses. <i>Molecular Biology and Evolution</i> "
    "12:163-167.",
    "Saitou_and_Nei_1987": "Saitou N. and Nei M. (1987). The neighbor-joining method: a new "
    "method for reconstructing phylogenetic trees. <i>Molecular Biology and Evolution</i> "
    "4:406-425.",
    "Sneath_and_Sokal_1973": "Sneath P.H.A. and Sokal R.R. (1973). <i>Numerical Taxonomy</i>. "
    "Freeman, San Francisco.",
    "Tajima_and_Nei_1984": "Tajima F. and Nei M. (1984). Estimation of evolutionary distance "
    "between nucleotide sequences. <i>Molecular Biology and Evolution</i> 1:269-285.",
    "Tamura_1992": "Tamura K. (1992). Estimation of the number of nucleotide substitutions "
    "when there are strong transition-transversion and G+C-content biases. <i>Molecular "
    "Biology and Evolution</i> 9:678-687.",
    "Tamura_and_Kumar_2002": "Tamura K. and Kumar S. (2002). Evolutionary distance "
    "estimation under heterogeneous substitution pattern among lineages. <i>Molecular Biology "
    "and Evolution</i> 19:1727-1736.",
    "Tamura_and_Nei_1993": "Tamura K. and Nei M. (1993). Estimation of the number of "
    "nucleotide substitutions in the control region of mitochondrial DNA in humans and "
    "chimpanzees. <i>Molecular Biology and Evolution</i> 10:512-526.",
    "Tamura_et_al_2004": "Tamura K., Nei M. and Kumar S. (2004). Prospects for inferring very "
    "large phylogenies by using the neighbor-joining method. <i>Proceedings of the National "
    "Academy of Sciences (USA)</i> 101:11030-11035.",
    "Whelan_and_Goldman_2001": "Whelan S. and Goldman N. (2001). A general empirical model of "
    "protein evolution derived from multiple protein families using a maximum-likelihood "
    "approach. <i>Molecular Biology and Evolution</i> 18:691-699.",
    "Yang_1994": "Yang Z. (1994). Maximum likelihood phylogenetic estimation from DNA "
    "sequences with variable rates over sites: approximate methods. <i>Journal of Molecular "
    "Evolution</i> 39:306-314.",
    "Zhang_et_al_1998": "Zhang J., Rosenberg H.F. and Nei M. (1998). Positive Darwinian "
    "selection after gene duplication in primate ribonuclease genes. <i>Proceedings of the "
    "National Academy of Sciences (USA)</i> 95:3708-3713.",
    "Zuckerkandl_and_Pauling_1965": "Zuckerkandl E. and Pauling L. (1965). Evolutionary "
    "divergence and convergence in proteins. In Bryson V. and Vogel H.J. (eds.) <i>Evolving "
    "Genes and Proteins</i>, pp. 97-166. Academic Press, New York.",
}

# The keys of the nucleotide and amino-acid models and corrections, which the
# packs follow with the gamma and the heterogeneous-pattern keys.
MODEL_KEYS = [
    "Nei_and_Kumar_2000", "Zuckerkandl_and_Pauling_1965", "Tajima_and_Nei_1984",
    "Jones_et_al_1992", "Whelan_and_Goldman_2001", "Le_and_Gascuel_2008",
    "Adachi_and_Hasegawa_1996", "Adachi_et_al_2000", "Dimmic_et_al_2002", "Dayhoff_et_al_1978",
    "Jukes_and_Cantor_1969", "Kimura_1980", "Tamura_1992", "Tamura_and_Nei_1993",
    "Tamura_and_Kumar_2002", "Tamura_et_al_2004", "Hasegawa_et_al_1985",
]
GAMMA_KEY = "Yang_1994"
HETERO_KEY = "Tamura_and_Kumar_2002"
# The synonymous/nonsynonymous methods, which the packs follow with the key
# of their correction.
CODON_METHOD_KEYS = [
    "Nei_and_Gojobori_1986", "Zhang_et_al_1998", "Li_et_al_1985", "Pamilo_and_Bianchi_1993",
    "Comeron_1995", "Tamura_and_Nei_1993", "Felsenstein_1981", "Nei_and_Kumar_2000",
    "Hasegawa_et_al_1985",
]
CODON_CORRECTION_KEYS = ["Nei_and_Kumar_2000", "Jukes_and_Cantor_1969", "Kimura_1980"]


def composite_keys():
    keys = {}
    for model in MODEL_KEYS:
        keys[f"{model} ({GAMMA_KEY})"] = [model, GAMMA_KEY]
        keys[f"{model} ({HETERO_KEY})"] = [model, HETERO_KEY]
        keys[f"{model} ({GAMMA_KEY},{HETERO_KEY})"] = [model, GAMMA_KEY, HETERO_KEY]
    for method in CODON_METHOD_KEYS:
        for correction in CODON_CORRECTION_KEYS:
            keys[f"{method} ({correction})"] = [method, correction]
    return keys


def write(folder, key, parts):
    # Each reference of a combination once, in the order named, one to a line.
    seen = []
    for part in parts:
        if part not in seen:
            seen.append(part)
    paragraph = "<br>".join(REFERENCES[p] for p in seen)
    text = ("<html>\n<body>\n<P class=\"reference\" >" + paragraph + "</P>\n</body>\n</html>\n")
    with open(os.path.join(folder, key + ".htm"), "w", encoding="ascii", newline="\n") as out:
        out.write(text)


def main():
    folder = os.path.join("resources", "private", "Citations")
    os.makedirs(folder, exist_ok=True)
    for key in REFERENCES:
        write(folder, key, [key])
    for key, parts in composite_keys().items():
        write(folder, key, parts)


if __name__ == "__main__":
    main()
