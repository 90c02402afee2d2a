// The generators of the six built-in aligner option sets (MUSCLE and
// ClustalW, each for DNA, codons and amino acids). Each builds its set
// setting by setting from typed settings (with the descriptions the
// documents leave out) and writes it as the option-definition text of the
// built-in files (SettingsDefinitionText) into a folder, as <name>.json.
// The program does not run them: they make the files under
// resources/Private/json/ again.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zelk {

// The option sets as option-definition objects.
nlohmann::ordered_json MuscleDnaOptionSet();
nlohmann::ordered_json MuscleCodonsOptionSet();
nlohmann::ordered_json MuscleAminoOptionSet();
nlohmann::ordered_json ClustalDnaOptionSet();
nlohmann::ordered_json ClustalCodonsOptionSet();
nlohmann::ordered_json ClustalAminoOptionSet();

// Each writes folder + "/" + its name + ".json" ("muscle_dna", ...) and
// answers that path. Raises "Unable to write file " + path + ": " + the
// reason when the file cannot be written (an earlier file stays as it was).
std::string GenerateMuscleDnaOptionFile(const std::string& folder);
std::string GenerateMuscleCodonsOptionFile(const std::string& folder);
std::string GenerateMuscleAminoOptionFile(const std::string& folder);
std::string GenerateClustalDnaOptionFile(const std::string& folder);
std::string GenerateClustalCodonsOptionFile(const std::string& folder);
std::string GenerateClustalAminoOptionFile(const std::string& folder);

} // namespace zelk
