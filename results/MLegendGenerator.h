// The caption ("legend") engine: an HTML template from the private folder is
// filled with values the result code hands over, by name (AssignValue) or
// from an object's properties (AssignData); conditional passages are kept or
// dropped, citation keys become numbered references, and the reference list
// and the disclaimer are appended. One generator serves one caption.
//
// Template syntax: "{Namespace.Field}" is replaced by a value, optionally
// through a function ("{Namespace.Field:ExpandCitation}"); "{if Ns.Field op
// literal}", "{elseif ...}", "{else}" and "{endif}" keep the first true
// branch of a chain (op is "=", "!", "<" or ">"); "{IncludeExternalFile=name}"
// splices another file of the templates folder in before parsing. The text
// outside tags is scanned as tokens, so an apostrophe that is not closed on
// its line makes the template fail to load (templates write &rsquo;).
//
// No operation raises: errors are shown through the message port and the
// generator stays usable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class IPropertyReader;

// One tag of a template, variable or directive.
struct TTag {
    std::string Namespace = "TLegendGenerator";
    std::string ValueField;
    std::string Value;
    std::string OriginalValue;
    std::string Expression;
    bool IsConditional = false;
    // 1-based indices into the template text.
    std::int32_t PositionBegin = 0;
    std::int32_t PositionEnd = 0;
    std::int32_t TerminatorBegin = 0;
    std::int32_t TerminatorEnd = 0;
    std::string ConditionalDirective;
    bool ConditionalResult = false;
    std::string ConditionalOperator;
    std::string ConditionalValue;
    TTag* ParentTag = nullptr;  // the innermost open branch around the tag
    TTag* NextBranch = nullptr; // the next branch of the same chain
    bool ApplyFunction = false;
    std::string FunctionName;
};

class TLegendGenerator {
public:
    // The namespace of values given by name.
    static constexpr const char* OwnNamespace = "TLegendGenerator";
    // Bounds of a template with its includes.
    static constexpr std::int32_t MaxIncludeDepth = 16;
    static constexpr std::size_t MaxTemplateBytes = 16u * 1024u * 1024u;

    TLegendGenerator() = default;
    TLegendGenerator(const TLegendGenerator&) = delete;
    TLegendGenerator& operator=(const TLegendGenerator&) = delete;

    // Loads "Private/Templates/" + name with its includes, parses it, and
    // assigns the template constants and the stylesheet. True only when all
    // four steps succeeded; a failure is shown and leaves what was read.
    bool LoadTemplate(const std::string& templateName);
    // Gives the value to every tag of the generator's own namespace whose
    // field is name, and settles their conditions.
    void AssignValue(const std::string& name, const std::string& value);
    // Gives values to every tag whose namespace is the object's class name
    // from the object's properties, and settles their conditions.
    void AssignData(const IPropertyReader& object);
    // The finished caption (HTML), rebuilt from the stored template.
    void GenerateLegend(std::string& text);
    std::string GenerateLegend();
    // The caption's lines, when a list is given.
    void GenerateLegendText(std::vector<std::string>* lines);
    // The caption as plain-text lines, when a list is given: tags dropped,
    // entities decoded, one line per paragraph, row or line break, no empty
    // lines. The disclaimer's line begins with "Disclaimer:".
    void GenerateLegendPlainText(std::vector<std::string>* lines);

    // The names under which other callers know three of the operations.
    void AssignVariable(const std::string& name, const std::string& value) {
        AssignValue(name, value);
    }
    void AssignDataObject(const IPropertyReader& object) { AssignData(object); }
    void GetCaptionLines(std::vector<std::string>* lines) { GenerateLegendPlainText(lines); }

    // One line per field of the tag ("Namespace: ...", ...).
    void DumpTag(std::vector<std::string>& lines, const TTag& tag) const;
    // Clears the results of the object's directives and assigns the
    // constants again.
    void ResetConditions(const IPropertyReader& object);
    // The characters from the 1-based position up to the first "}" or blank.
    static std::string WordAt(std::string_view text, std::int32_t position);

    // The reference number of a citation key (as text); raises when its
    // file is missing. The same paragraph keeps its number.
    std::string AddCitation(const std::string& key);

    const std::string& TemplateFile() const { return FTemplateFile; }
    const std::vector<std::unique_ptr<TTag>>& Tags() const { return FTags; }
    const std::vector<std::string>& Citations() const { return FCitations; }
    // The template text after the includes were spliced in (lines ended by
    // a line feed).
    const std::string& TemplateText() const { return FTemplate; }

private:
    void LoadTemplateFile(const std::string& templateName);
    void SpliceIncludes();
    std::string ExpandIncludes(std::string text, std::int32_t depth);
    void ParseTemplate();
    void LoadConstants();
    void LoadStylesheet();
    void ResolveConditions();
    void ApplyTagFunction(TTag& tag);
    void BuildLegend(std::string& text);

    std::string FTemplateFile;
    std::vector<std::unique_ptr<TTag>> FTags;
    std::vector<std::string> FCitations;
    std::string FTemplate;
};

// The HTML caption as plain-text lines (see GenerateLegendPlainText).
std::vector<std::string> HtmlToPlainLines(std::string_view html);

} // namespace zelk
