/*
 * Writes and reads the gene duplication record as a fixed run of three Booleans and five 32-bit
 * integers, and turns a failure into a message and a false result. Both methods must keep the same
 * field order, since nothing in the data names the fields.
 */
#include "options/MGeneDupsInfo.h"

#include <exception>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

// Must be called from inside a catch block: it describes the exception being handled at that
// moment.
void ShowFailure() {
    ZelkUI().ShowMessage("Oh no! An error has occurred: " +
                         DescribeException(std::current_exception()).Message);
}

} // namespace

bool TGeneDupsInfo::WriteToFile(std::ostream& stream) const {
    try {
        WriteBool(stream, GeneTreeRooted);
        WriteBool(stream, SpeciesTreeRooted);
        WriteBool(stream, UsedSpeciesTree);
        for (const std::int32_t v :
             {NumConfigs, NumGeneDups, NumSpeciations, NumSpecies, GeneDupsRootIndex})
            WriteInt32(stream, v);
        // A failed stream stays failed, so one test after the last write also finds an earlier
        // failure.
        if (!stream)
            throw Exception("The gene duplication information could not be written");
        return true;
    } catch (...) {
        ShowFailure();
        return false;
    }
}

bool TGeneDupsInfo::ReadFromFile(std::istream& stream) {
    try {
        TBinaryReader reader(stream, "gene duplication information");
        // The fields go into a local record first, so a read that throws half-way leaves this
        // object untouched.
        TGeneDupsInfo read;
        read.GeneTreeRooted = reader.ReadBool();
        read.SpeciesTreeRooted = reader.ReadBool();
        read.UsedSpeciesTree = reader.ReadBool();
        read.NumConfigs = reader.ReadInt32();
        read.NumGeneDups = reader.ReadInt32();
        read.NumSpeciations = reader.ReadInt32();
        read.NumSpecies = reader.ReadInt32();
        read.GeneDupsRootIndex = reader.ReadInt32();
        *this = read;
        return true;
    } catch (...) {
        ShowFailure();
        return false;
    }
}

} // namespace zelk
