/* Codon-by-codon selection for ZELK: runs HyPhy's own SLAC analysis on the
   data of the NEXUS file that executes this file, and writes its per-codon
   table as comma-separated text.

   The HYPHY block of that file sets
     _ZELK_MODEL         the nucleotide model chosen (SLAC always fits its own
                         GTR and MG94xREV models: the name is only reported),
     _ZELK_GENETIC_CODE  the 64 amino-acid letters of the data's genetic code,
                         codons in TCAG order, "*" for a stop,
     _ZELK_OUTPUT_FILE   the table to write.
   The tree is the file's TREES block when it has one, else a neighbour-joining
   tree that SLAC builds. The table has 13 columns:
     Codon, S, N, ES, EN, P[S], S/(S+N), dS, dN, dN-dS,
     P [dN/dS > 1], P [dN/dS < 1], Total branch length
   under the header texts below, from SLAC's ancestor-averaged counts
   (HyPhy 2.5 gives no "scaled dN-dS" column: its dN-dS is already scaled
   by the tested branches' length, and the last column is that length). */

/* The input file: the result file's folder and number, "HyPhyNexus" + n +
   ".nex" for "HyPhyResult" + n + ".csv" (the file that runs this one). */
_zelk.at = (_ZELK_OUTPUT_FILE $ "HyPhyResult[^/]*\\.csv$")[0];
assert (_zelk.at >= 0, "The result file " + _ZELK_OUTPUT_FILE + " is not named HyPhyResult<n>.csv");
_zelk.input_file = _ZELK_OUTPUT_FILE[0][_zelk.at - 1] + "HyPhyNexus" +
                   _ZELK_OUTPUT_FILE[_zelk.at + 11][Abs (_ZELK_OUTPUT_FILE) - 5] + ".nex";
_zelk.has_tree = IS_TREE_PRESENT_IN_DATA;

/* A fixed seed for the optimiser's random steps, so that runs of the same
   data agree (HyPhy's own choice of threads, timed at run time, can still
   move the last digits). */
SetParameter (RANDOM_SEED, 4817, 0);

fprintf (stdout, "STATUS:Model ", _ZELK_MODEL, "\n");

/* The name of the HyPhy genetic code whose letters are _ZELK_GENETIC_CODE. */
skipCodeSelectionStep = 1;
ExecuteAFile (HYPHY_LIB_DIRECTORY + "TemplateBatchFiles" + DIRECTORY_SEPARATOR + "TemplateModels" +
              DIRECTORY_SEPARATOR + "chooseGeneticCode.def");
_zelk.code_name = "";
_zelk.tcag = {{3, 1, 0, 2}}; /* T, C, A, G as HyPhy's A, C, G, T indices */
for (_zelk.k = 0; _zelk.k < Rows (_geneticCodeOptionMatrix) && Abs (_zelk.code_name) == 0; _zelk.k += 1) {
    ApplyGeneticCodeTable (_zelk.k);
    _zelk.letters = "";
    for (_zelk.c = 0; _zelk.c < 64; _zelk.c += 1) {
        _zelk.index = _zelk.tcag[_zelk.c $ 16] * 16 + _zelk.tcag[(_zelk.c % 16) $ 4] * 4 + _zelk.tcag[_zelk.c % 4];
        _zelk.aa = _Genetic_Code[_zelk.index];
        if (_zelk.aa == 10) {
            _zelk.letters = _zelk.letters + "*";
        } else {
            _zelk.letters = _zelk.letters + _hyphyAAOrdering[_zelk.aa];
        }
    }
    if (_zelk.letters == _ZELK_GENETIC_CODE) {
        _zelk.code_name = _geneticCodeOptionMatrix[_zelk.k][0];
    }
}
assert (Abs (_zelk.code_name) > 0, "HyPhy knows no genetic code with the letters " + _ZELK_GENETIC_CODE);
fprintf (stdout, "STATUS:Genetic code ", _zelk.code_name, "\n");

_zelk.json_file = _ZELK_OUTPUT_FILE + ".json";
_zelk.options = {"--code" : _zelk.code_name,
                 "--alignment" : _zelk.input_file,
                 "--branches" : "All",
                 "--samples" : "0",
                 "--pvalue" : "0.1",
                 "--output" : _zelk.json_file};
if (!_zelk.has_tree) {
    _zelk.options["--tree"] = "neighbor-joining";
}
fprintf (stdout, "STATUS:Running SLAC\n");
ExecuteAFile (HYPHY_LIB_DIRECTORY + "TemplateBatchFiles" + DIRECTORY_SEPARATOR + "SelectionAnalyses" +
              DIRECTORY_SEPARATOR + "SLAC.bf", _zelk.options);

_zelk.sites = ((((slac.json["MLE"])["content"])["0"])["by-site"])["AVERAGED"];
_zelk.out = _ZELK_OUTPUT_FILE;
fprintf (_zelk.out, CLEAR_FILE, "Codon,Inferred syn. subs.,Inferred nonsyn. subs.,Estimated syn. sites,",
         "Estimated nonsyn. sites,Expected proportion of syn. sites,Observed proportion of syn. subs.,",
         "Inferred proportion of syn. subs.,Expected proportion of syn. subs. under neutrality,dN-dS,",
         "p-value for positive selection,p-value for negative selection,Total branch length\n");
for (_zelk.s = 0; _zelk.s < Rows (_zelk.sites); _zelk.s += 1) {
    _zelk.row = _zelk.sites[_zelk.s][-1];
    _zelk.changes = _zelk.row[2] + _zelk.row[3];
    _zelk.observed = 0;
    if (_zelk.changes > 0) {
        _zelk.observed = _zelk.row[2] / _zelk.changes;
    }
    fprintf (_zelk.out, _zelk.s + 1, ",", _zelk.row[2], ",", _zelk.row[3], ",", _zelk.row[0], ",",
             _zelk.row[1], ",", _zelk.row[4], ",", _zelk.observed, ",", _zelk.row[5], ",", _zelk.row[6], ",",
             _zelk.row[7], ",", _zelk.row[8], ",", _zelk.row[9], ",", _zelk.row[10], "\n");
}
fprintf (_zelk.out, CLOSE_FILE);
fprintf (stdout, "STATUS:Done\n");
