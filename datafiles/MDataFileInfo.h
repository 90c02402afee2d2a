// What is known about one data file while it is being opened: its name, the
// file format guessed from the extension, and the data type, layout and
// special symbols from the file's header or the data-type question.
#pragma once

#include <string>

#include "core/KeywordConsts.h"
#include "core/TInputFile.h"
#include "core/ZelkConsts.h"

namespace zelk {

// The file format a file name's extension stands for. This is the program's
// one list of data-file kinds by extension; the extension is compared in lower
// case, and a leading part of a listed extension matches it too.
TDataFileFormat DataFileFormatOfName(const std::string& fileName);

class TDataFileInfo {
public:
    explicit TDataFileInfo(std::string fileName) : FFileName(std::move(fileName)) {}

    TSnTokenCode DataType() const { return FDataType; }
    void SetDataType(TSnTokenCode value) { FDataType = value; }
    TSnTokenCode DataFormat() const { return FDataFormat; }
    void SetDataFormat(TSnTokenCode value) { FDataFormat = value; }
    char MissingSymbol() const { return FMissingSymbol; }
    void SetMissingSymbol(char value) { FMissingSymbol = value; }
    char IdenticalSymbol() const { return FIdenticalSymbol; }
    void SetIdenticalSymbol(char value) { FIdenticalSymbol = value; }
    char GapSymbol() const { return FGapSymbol; }
    void SetGapSymbol(char value) { FGapSymbol = value; }
    bool AnsweredByUser() const { return FAnsweredByUser; }
    void SetAnsweredByUser(bool value) { FAnsweredByUser = value; }
    const std::string& FileName() const { return FFileName; }

    // Guessed anew from the file name on every read.
    TDataFileFormat FileFormat();
    void GuessFileFormat();

private:
    TSnTokenCode FDataType = snNoToken;
    TSnTokenCode FDataFormat = snNoToken;
    TDataFileFormat FFileFormat = dfUnknown;
    char FMissingSymbol = '\0';
    char FIdenticalSymbol = '\0';
    char FGapSymbol = '\0';
    std::string FFileName;
    bool FAnsweredByUser = false;
};

} // namespace zelk
