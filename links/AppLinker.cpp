#include "links/AppLinker.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "links/TChildProcess.h"
#include "core/IZelkUI.h"
#include "core/MD_Sequences.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/mruntimeprogressdlg.h"

namespace zelk {

// ---- Ports -----------------------------------------------------------------------

namespace {

const TAppOptionsFactory& HeadlessOptionsFactory() {
    static const TAppOptionsFactory factory = [] {
        return std::make_unique<THeadlessAppOptions>();
    };
    return factory;
}

const TLinkAnalysisFactory& HeadlessAnalysisFactory() {
    static const TLinkAnalysisFactory factory = [] { return std::make_unique<TLinkAnalysis>(); };
    return factory;
}

IAlignEditor& HeadlessEditor() {
    static THeadlessAlignEditor editor;
    return editor;
}

} // namespace

TPort<const TAppOptionsFactory>& AppOptionsFactoryPort() {
    static TPort<const TAppOptionsFactory> port(&HeadlessOptionsFactory);
    return port;
}

TPort<const TLinkAnalysisFactory>& LinkAnalysisFactoryPort() {
    static TPort<const TLinkAnalysisFactory> port(&HeadlessAnalysisFactory);
    return port;
}

TPort<IAlignEditor>& AlignEditorPort() {
    static TPort<IAlignEditor> port(&HeadlessEditor);
    return port;
}

IAlignEditor& AlignEditMainForm() {
    return AlignEditorPort().Get();
}

TLinkAnalysis::TLinkAnalysis() : FProgress(std::make_unique<TRuntimeProgress>()) {}
TLinkAnalysis::~TLinkAnalysis() = default;

// ---- Finding programs ------------------------------------------------------------

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool IsUnder(const std::string& path, std::string folder) {
    if (folder.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
    if (!ec)
        folder = canonical.string();
    if (folder.back() != '/')
        folder += '/';
    return path.compare(0, folder.size(), folder) == 0;
}

} // namespace

// The private folder and the temporary folders, which other programs and
// downloads can write.
bool IsInForbiddenProgramFolder(const std::string& path) {
    std::vector<std::string> folders{"/tmp", "/var/tmp", "/dev/shm", GetUserConfigDir()};
    if (const char* tmp = std::getenv("TMPDIR"))
        folders.emplace_back(tmp);
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& f) { return IsUnder(path, f); });
}

std::optional<std::string> FindProgram(const std::string& name, const std::string& configured) {
    std::string found;
    if (!configured.empty()) {
        if (configured[0] != '/' || !IsExecutableFile(configured))
            return std::nullopt;
        found = configured;
    } else {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        std::size_t start = 0;
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            const std::string dir = dirs.substr(start, end - start);
            if (!dir.empty() && dir[0] == '/' && IsExecutableFile(dir + "/" + name)) {
                found = dir + "/" + name;
                break;
            }
            start = end + 1;
        }
        if (found.empty())
            return std::nullopt;
    }
    std::error_code ec;
    const std::string real = std::filesystem::canonical(found, ec).string();
    if (ec || IsInForbiddenProgramFolder(real) || IsInForbiddenProgramFolder(found))
        return std::nullopt;
    return found;
}

std::optional<TProgramInfo> ProbeProgram(const std::string& path,
                                         const std::vector<std::string>& probeArgs) {
    try {
        TChildProcess child(path, probeArgs, "/");
        child.Start();
        std::vector<std::string> lines;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!child.WaitFor(std::chrono::milliseconds(50))) {
            for (TChildProcess::TLine& line : child.TakeLines())
                lines.push_back(std::move(line.Text));
            if (std::chrono::steady_clock::now() > until)
                child.Stop(std::chrono::milliseconds(200));
        }
        for (TChildProcess::TLine& line : child.TakeLines())
            lines.push_back(std::move(line.Text));
        static const std::regex version(R"((\d+)\.(\d+))");
        for (const std::string& line : lines) {
            std::smatch m;
            if (Trim(line).empty() || !std::regex_search(line, m, version))
                continue;
            TProgramInfo info;
            info.Path = path;
            info.Version = Trim(line);
            info.Major = std::stoi(m[1].str());
            info.Minor = std::stoi(m[2].str().substr(0, 6));
            return info;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<TProgramInfo> FindAndProbe(const std::string& name, const std::string& configured,
                                         const std::vector<std::string>& probeArgs) {
    const std::optional<std::string> path = FindProgram(name, configured);
    return path ? ProbeProgram(*path, probeArgs) : std::nullopt;
}

// ---- The link --------------------------------------------------------------------

TAppLink::TAppLink(IZelkUI& ui, bool noOptionsForm) : NoOptionsForm(noOptionsForm), FUI(ui) {
    try {
        FTemp = std::make_unique<TPrivateTempFolder>();
        TempDir = FTemp->Folder();
        AnalysisInfo = LinkAnalysisFactoryPort().Get()();
        if (!NoOptionsForm)
            OptionsForm = AppOptionsFactoryPort().Get()();
    } catch (const std::exception& e) {
        FUI.ShowMessage(std::string(e.what()) + "\nAborting Application Linker operation!");
        OptionsForm.reset();
    }
    ++RunningThreadCount;
}

TAppLink::~TAppLink() {
    --RunningThreadCount;
}

void TAppLink::ShowError(const std::string& text) {
    FUI.MessageDlg("", text, mtError, mbOK, 0);
}

void TAppLink::SetUseStatusUpdateTimer(bool flag) {
    if (AnalysisInfo)
        AnalysisInfo->Progress().SetUseStatusUpdateTimer(flag);
}

void TAppLink::AddOption(const std::string& nameValue) {
    const std::string name = nameValue.substr(0, nameValue.find('='));
    const auto at = std::lower_bound(Options.begin(), Options.end(), nameValue);
    for (const std::string& o : Options)
        if (o.substr(0, o.find('=')) == name)
            throw Exception("The option " + name + " is given twice.");
    Options.insert(at, nameValue);
}

bool TAppLink::ShowOptionsDialog(bool modal) {
    if (NoOptionsForm || !OptionsForm)
        return true;
    if (!std::filesystem::exists(XMLFile))
        throw Exception("A required internal XML File for Application Linker is missing (" +
                        XMLFile + ").");
    OptionsForm->SetHelpContext(App_HC);
    OptionsForm->LoadOptionDefinitions(XMLFile);
    OptionsForm->SetIsDNA(IsDNA());
    OptionsForm->SetIscDNA(IscDNA);
    if (modal)
        return OptionsForm->ShowModal();
    OptionsForm->Show();
    return true;
}

namespace {

// An attribute's value, the attribute's name found ignoring case.
std::optional<std::string> Attribute(xmlNode* element, const char* wanted) {
    for (xmlAttr* a = element->properties; a; a = a->next) {
        if (!SameText(reinterpret_cast<const char*>(a->name), wanted))
            continue;
        xmlChar* value = xmlNodeListGetString(element->doc, a->children, 1);
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    }
    return std::nullopt;
}

// The option named, depth first from the element: an element with that
// name and a flag; any other element is a container searched inside.
std::optional<TOptionSpec> FindSpec(xmlNode* element, const std::string& name) {
    for (xmlNode* node = element; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const std::optional<std::string> n = Attribute(node, "name");
        const std::optional<std::string> cmd = Attribute(node, "cmd");
        if (n && Trim(*n) == name && cmd)
            return TOptionSpec{reinterpret_cast<const char*>(node->name), *cmd,
                               Attribute(node, "default").value_or("")};
        if (std::optional<TOptionSpec> inside = FindSpec(node->children, name))
            return inside;
    }
    return std::nullopt;
}

std::string FlagOf(const TOptionSpec& spec, const std::string& value) {
    if (spec.Tag == "integer" || spec.Tag == "double")
        return spec.Cmd + "=" + value;
    return spec.Cmd;
}

xmlDoc* ReadTable(const std::string& xmlFile) {
    return xmlReadFile(xmlFile.c_str(), nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

} // namespace

std::optional<TOptionSpec> FindOptionSpec(const std::string& xmlFile, const std::string& name) {
    xmlDoc* doc = ReadTable(xmlFile);
    if (!doc)
        return std::nullopt;
    std::optional<TOptionSpec> spec = FindSpec(xmlDocGetRootElement(doc), Trim(name));
    xmlFreeDoc(doc);
    return spec;
}

bool TAppLink::BuildOptionFlags(const std::vector<std::string>& options,
                                std::vector<std::string>& flags) {
    xmlDoc* doc = nullptr;
    bool result = false;
    try {
        if (!std::filesystem::exists(XMLFile))
            throw Exception("Missing XML config file for applinker: " + XMLFile);
        doc = ReadTable(XMLFile);
        if (!doc)
            throw Exception("The option table " + XMLFile + " is not XML.");
        flags.clear();
        if (!options.empty()) {
            xmlNode* root = xmlDocGetRootElement(doc);
            for (const std::string& option : options) {
                const std::size_t eq = option.find('=');
                const std::string name = option.substr(0, eq);
                const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
                const std::optional<TOptionSpec> spec = FindSpec(root, Trim(name));
                if (spec && !FlagOf(*spec, value).empty())
                    flags.push_back(FlagOf(*spec, value));
            }
            result = true;
        }
    } catch (const std::exception& e) {
        ShowError(std::string("Oh no! An error has occurred: ") + e.what());
        result = false;
    }
    if (doc)
        xmlFreeDoc(doc);
    return result;
}

std::vector<std::string> TAppLink::ProcessArguments() {
    std::vector<std::string> flags;
    if (!BuildOptionFlags(Options, flags))
        throw Exception("unable to generate command-line arguments");
    std::vector<std::string> args;
    for (const std::string& flag : flags) {
        const std::size_t eq = flag.find('=');
        if (eq == std::string::npos) {
            args.push_back(flag); // a flag without a value is one argument
            continue;
        }
        args.push_back(flag.substr(0, eq));
        args.push_back(flag.substr(eq + 1));
    }
    return args;
}

void TAppLink::ProgramSucceeded() {
    Finished = true;
    if (OnFinished)
        OnFinished(*this);
}

void TAppLink::RunProcess() {
    try {
        if (ExecutablePath.empty())
            throw Exception("No program to run.");
        TChildProcess child(ExecutablePath, ProcessArguments(), TempDir);
        std::unique_ptr<std::ofstream> out;
        if (StdoutToOutFile()) {
            out = std::make_unique<std::ofstream>(OutFile, std::ios::binary | std::ios::trunc);
            if (!*out)
                throw Exception("Unable to write " + OutFile + ".");
            child.StdoutSink = [&out](std::string_view bytes) {
                out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            };
        }
        child.Start();
        TRuntimeProgress* progress = AnalysisInfo ? &AnalysisInfo->Progress() : nullptr;
        auto deliver = [&] {
            for (TChildProcess::TLine& line : child.TakeLines()) {
                if (KeepOutput)
                    (line.Stream == TChildProcess::stdOut ? OutputLines : ErrorLines)
                        .push_back(line.Text);
                HandleOutput(line.Text);
            }
        };
        while (!child.WaitFor(std::chrono::milliseconds(50))) {
            deliver();
            FUI.ProcessMessages();
            if (progress && progress->IsStopBtnDown() && !child.Stopped()) {
                child.Stop(StopGrace);
                Cancelled = true;
            }
        }
        deliver();
        child.Wait();
        if (out)
            out->close();
        FExitStatus = child.ExitStatus();
        FSignal = child.TermSignal();
        if (child.Stopped()) {
            Cancelled = true;
            return;
        }
        if (!child.Exited())
            throw Exception("External process ended by signal " + std::to_string(FSignal));
        if (child.ExitStatus() != 0)
            throw Exception("External process finished with exit code " +
                            std::to_string(child.ExitStatus()));
        ProgramSucceeded();
    } catch (const std::exception& e) {
        ShowError(std::string("Oh no! An error has occurred: ") + e.what());
    }
}

void TAppLink::Execute() {
    bool accepted = false;
    try {
        if (!OutFile.empty() && std::filesystem::exists(OutFile))
            std::filesystem::remove(OutFile);
        if (CommandLine.empty()) {
            if (!ShowOptionsDialog(true)) {
                Cancelled = true;
                return;
            }
            accepted = OptionsForm != nullptr;
            if (OptionsForm)
                for (const std::string& option : OptionsForm->ChosenOptions())
                    AddOption(option);
            if (AnalysisInfo && AnalysisInfo->HasProcessPack() && !AnalysisInfo->IsQuorix()) {
                AnalysisInfo->Progress().AddRunStatusInfo("Status", "Preparing data...");
                AnalysisInfo->Progress().Show();
            }
            PrepareInput();
            if (Cancelled) {
                if (accepted)
                    OptionsForm.reset();
                return;
            }
            CommandLine = Command + " " + (OptionsForm ? OptionsForm->OptionText() : "");
            FUI.ProcessMessages();
        }
        RunProcess();
    } catch (const std::exception& e) {
        ShowError(std::string("Error in the Application Linker during the Execute command. "
                              "Error is: ") +
                  e.what());
    }
    if (accepted)
        OptionsForm.reset();
}

} // namespace zelk
