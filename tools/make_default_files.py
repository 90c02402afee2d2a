#!/usr/bin/python3
"""Writes the built-in default settings files, consent texts and file icons
(text files with CR LF line ends).

    /usr/bin/python3 tools/make_default_files.py
"""
import os
import struct

RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

PREFERENCES = [
    "Main Form: Don't ask for confirmation that I want to exit.",
    "Main Form: Remember to reuse currently active data.",
    "Alignment Explorer: Do not prompt to use currently selected genetic code.",
    "Text Editor: Do not display a warning when closing the text editor with open files.",
    "Global: Allow ZELK to collect anonymous usage data.",
]

TEXT_FILES = {
    # Consent texts (global private folder).
    "ZelkDataCollectPrefs.txt": ["allowed"],
    "optedIn.txt": ["ok to collect anonymous usage data"],
    "optedOut.txt": ["not ok to collect anonymous usage data"],
    # Settings files (private folder).
    "Private/Ini/ignore_updates.ini": [
        "[settings]",
        "ignore_all_updates=0  ; Change the 0 to a 1 to ignore all updates.",
    ],
    "Private/Ini/Settings.ini": ["[settings]"] + [p + "=0" for p in PREFERENCES]
                                + ["[checked]"] + [p + "=0" for p in PREFERENCES],
    "Private/Ini/PrototyperSettings.ini": [
        "[settings]",
        "Allow ZELK-PROTO to collect anonymous usage data.=-1",
        "[checked]",
        "Allow ZELK-PROTO to collect anonymous usage data.=0",
    ],
    "Private/Ini/MTemplateConstants.ini": ["NCBI=https://www.ncbi.nlm.nih.gov/"],
    "Private/Ini/MLink.ini": [
        "[Links]",
        "Web Search=https://duckduckgo.com/?q=",
        "Nucleotide Similarity Search=https://blast.ncbi.nlm.nih.gov/Blast.cgi?PROGRAM=blastn",
        "Protein Similarity Search=https://blast.ncbi.nlm.nih.gov/Blast.cgi?PROGRAM=blastp",
        "Sequence Database Query=https://www.ncbi.nlm.nih.gov/nuccore/",
    ],
    "Private/Ini/MUserLink.ini": [
        "[Links]",
        "European Nucleotide Archive=https://www.ebi.ac.uk/ena/browser/home",
    ],
    # Window and dialog state of the previous major version (kept, not read).
    "Private/Ini/ZELK50State.ini": [
        "[MainForm]",
        "Left=120",
        "Top=80",
        "Width=947",
        "Height=470",
        "WindowState=0",
        "[ToolBar]",
        "Align=1",
        "Data=1",
        "Models=1",
        "Distance=1",
        "Diversity=1",
        "Phylogeny=1",
        "User Tree=1",
        "Ancestors=1",
        "Selection=1",
        "Rates=1",
        "Clocks=1",
        "Diagnose=1",
        "[OpenDialog]",
        "InitialDir=",
        "FilterIndex=1",
        "[SaveDialog]",
        "InitialDir=",
        "FilterIndex=1",
        "[AnalysisPrefDlg]",
        "Left=200",
        "Top=120",
        "Width=600",
        "Height=560",
    ],
}

# Icons of the data, alignment-session and tree-session files: one 16 x 16
# picture each, in their own colours.
ICONS = {
    "Private/Icons/zlk.ico": (0x2E, 0x7D, 0x32),
    "Private/Icons/zas.ico": (0x15, 0x65, 0xC0),
    "Private/Icons/zts.ico": (0xC6, 0x28, 0x28),
}


def icon_bytes(rgb):
    size = 16
    r, g, b = rgb
    pixels = bytearray()
    for y in range(size):          # bottom-up rows
        for x in range(size):
            border = x in (0, size - 1) or y in (0, size - 1)
            fold = x >= size - 5 and y >= size - 5 and (x - (size - 5)) > (size - 1 - y)
            if fold:
                pixels += bytes((0, 0, 0, 0))
            elif border:
                pixels += bytes((b // 2, g // 2, r // 2, 255))
            else:
                pixels += bytes((b, g, r, 255))
    mask = bytes(4 * size)          # 1-bit AND mask, rows padded to 32 bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + bytes(pixels) + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    for name, lines in TEXT_FILES.items():
        path = os.path.join(RES, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
    for name, rgb in ICONS.items():
        path = os.path.join(RES, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(icon_bytes(rgb))


if __name__ == "__main__":
    main()
