/*
 * Runs an external program as a child process, with arguments built from named options. Execute
 * drives it: the options form is shown, its choices are stored as name=value text in Options,
 * PrepareInput is called, and RunProcess starts the program and waits for it. For the arguments,
 * BuildOptionFlags looks the names up in an XML table and ProcessArguments splits the resulting
 * flags. Execute and RunProcess show a standard exception to the user instead of passing it on, so
 * a caller learns the outcome from Finished, Cancelled, FExitStatus and FSignal.
 */
#include "links/AppLinker.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "core/IZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "links/TChildProcess.h"

namespace zelk {

namespace {

// One headless editor, created on first use, is shared by the links that were set up without an
// editor of their own.
IAlignEditor& EditorStub() {
    static THeadlessAlignEditor editor;
    return editor;
}

} // namespace

// ---- The link --------------------------------------------------------------------

TAppLink::TAppLink(TLinkSetup setup, bool noOptionsForm)
    : NoOptionsForm(noOptionsForm), FUI(setup.UI), FDispatcher(setup.Dispatcher),
      FEditor(setup.Editor) {
    // A failure here is shown but does not leave the constructor, so the object exists afterwards
    // without an options form. If the temporary folder is what failed, AnalysisInfo is still null,
    // which is why other methods test it before use.
    try {
        FTemp = std::make_unique<TPrivateTempFolder>();
        TempDir = FTemp->Folder();
        AnalysisInfo =
            setup.Analysis ? std::move(setup.Analysis) : std::make_unique<TLinkAnalysis>();
        if (!NoOptionsForm)
            OptionsForm = setup.OptionsForm ? std::move(setup.OptionsForm)
                                            : std::make_unique<THeadlessAppOptions>();
    } catch (const std::exception& e) {
        FUI.ShowMessage(std::string(e.what()) + "\nAborting Application Linker operation!");
        OptionsForm.reset();
    }
    // Counted after the catch, so a link whose setup failed is counted too and the destructor's
    // decrement always has its match.
    ++RunningThreadCount;
}

TAppLink::~TAppLink() {
    --RunningThreadCount;
}

IAlignEditor& TAppLink::Editor() const {
    return FEditor ? *FEditor : EditorStub();
}

void TAppLink::ShowError(const std::string& text) {
    FUI.MessageDlg("", text, mtError, mbOK, 0);
}

void TAppLink::SetUseStatusUpdateTimer(bool flag) {
    if (AnalysisInfo)
        AnalysisInfo->Report().SetUseStatusUpdateTimer(flag);
}

// Keeps Options sorted by the whole name=value text. The position is found first and stays valid
// because the duplicate check only reads the list. Names are compared without their values: after
// "a=1", adding "a=2" throws and leaves the list unchanged.
void TAppLink::AddOption(const std::string& nameValue) {
    const std::string name = nameValue.substr(0, nameValue.find('='));
    const auto at = std::lower_bound(Options.begin(), Options.end(), nameValue);
    for (const std::string& o : Options)
        if (o.substr(0, o.find('=')) == name)
            throw Exception("The option " + name + " is given twice.");
    Options.insert(at, nameValue);
}

// True means go on, which is also the answer when there is no form to show. A modal form returns
// the user's decision; a non-modal one returns true at once, before anything has been chosen.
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
        // libxml2 allocates this string, so it is copied and then released with xmlFree. It can be
        // null for an empty attribute, which gives an empty text here; nullopt is kept for an
        // attribute that is absent.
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
        // The table's name is trimmed but the wanted one is not, so callers pass it trimmed. The
        // comparison of the values is case-sensitive, and the first match in document order wins.
        if (n && Trim(*n) == name && cmd)
            return TOptionSpec{reinterpret_cast<const char*>(node->name), *cmd,
                               Attribute(node, "default").value_or("")};
        if (std::optional<TOptionSpec> inside = FindSpec(node->children, name))
            return inside;
    }
    return std::nullopt;
}

// Only integer and double options carry their value. With the flag "-n" and the value "5", an
// integer gives "-n=5"; under another tag the result is "-n" and the value is dropped.
std::string FlagOf(const TOptionSpec& spec, const std::string& value) {
    if (spec.Tag == "integer" || spec.Tag == "double")
        return spec.Cmd + "=" + value;
    return spec.Cmd;
}

// Returns null when the file cannot be read or parsed, with libxml2's own messages silenced and
// network access refused. The caller owns the document and frees it with xmlFreeDoc.
xmlDoc* ReadTable(const std::string& xmlFile) {
    return xmlReadFile(xmlFile.c_str(), nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

} // namespace

// An unreadable table and an unknown name both give nullopt. The document can be freed before
// returning because the spec holds copies of its texts.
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
    // Declared outside the try block so that the document is freed after a failure as well.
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
                // For "count=5" the name is "count" and the value "5". Without an equals sign, eq
                // is npos, so substr takes the whole text as the name and the value is empty.
                const std::string name = option.substr(0, eq);
                const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
                const std::optional<TOptionSpec> spec = FindSpec(root, Trim(name));
                // A name the table does not know is skipped without a message, and so is an option
                // whose flag comes out empty.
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

// Splits at the first equals sign only, so "-p=a=b" becomes the two arguments "-p" and "a=b". This
// also applies to a flag whose equals sign comes from the table itself.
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
    // Set before the callback, so that the handler already sees the link as finished.
    Finished = true;
    if (OnFinished)
        OnFinished(*this);
}

void TAppLink::RunProcess() {
    try {
        if (ExecutablePath.empty())
            throw Exception("No program to run.");
        TChildProcess child(ExecutablePath, ProcessArguments(), TempDir);
        TChildProcess::TWatch watch;
        std::unique_ptr<std::ofstream> out;
        if (StdoutToOutFile()) {
            out = std::make_unique<std::ofstream>(OutFile, std::ios::binary | std::ios::trunc);
            if (!*out)
                throw Exception("Unable to write " + OutFile + ".");
            // The sink writes through the local stream by reference, so the stream has to stay
            // open until the child has been waited for.
            watch.StdoutSink = [&out](std::string_view bytes) {
                out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            };
        }
        watch.OnLines = [this](std::vector<TChildProcess::TLine>& lines) {
            for (TChildProcess::TLine& line : lines) {
                if (KeepOutput)
                    (line.Stream == TChildProcess::stdOut ? OutputLines : ErrorLines)
                        .push_back(line.Text);
                HandleOutput(line.Text);
            }
        };
        // The report's Stop may be asked on the worker.
        const ILinkReport* report = AnalysisInfo ? &AnalysisInfo->Report() : nullptr;
        watch.Progress = [report](std::int32_t, const std::string&) {
            return report && report->StopPressed();
        };
        watch.StopGrace = StopGrace;
        watch.Dispatcher = FDispatcher;
        child.Start(std::move(watch));
        if (FDispatcher)
            FDispatcher->WaitUntil([&child] { return child.Reported(); });
        child.Wait();
        // Closing flushes the file, so its content is complete before ProgramSucceeded calls a
        // handler that may read it.
        if (out)
            out->close();
        // Stored before the checks below, so both values are available even when one of them
        // throws.
        FExitStatus = child.ExitStatus();
        FSignal = child.TermSignal();
        if (child.Failure())
            std::rethrow_exception(child.Failure());
        // Tested before the signal and the exit code, so a run that was stopped counts as
        // cancelled and does not show an error for the way the child ended.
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
        // Removes the output of an earlier run, so that it cannot be mistaken for the result of
        // this one.
        if (!OutFile.empty() && std::filesystem::exists(OutFile))
            std::filesystem::remove(OutFile);
        // A command line that is already set skips the form, the option collection and
        // PrepareInput, and goes straight to the run.
        if (CommandLine.empty()) {
            if (!ShowOptionsDialog(true)) {
                Cancelled = true;
                return;
            }
            // Set before the options are read, so that the form is released at the end even if
            // AddOption throws on a duplicate. When the user declines the dialog, this is not
            // reached and the form is kept.
            accepted = OptionsForm != nullptr;
            if (OptionsForm)
                for (const std::string& option : OptionsForm->ChosenOptions())
                    AddOption(option);
            if (AnalysisInfo && AnalysisInfo->HasProcessPack() && !AnalysisInfo->IsQuorix()) {
                AnalysisInfo->Report().AddRunStatusInfo("Status", "Preparing data...");
                AnalysisInfo->Report().Show();
            }
            PrepareInput();
            // PrepareInput can call off the run by setting Cancelled. This return bypasses the
            // release at the end of the method, so the form is released here.
            if (Cancelled) {
                if (accepted)
                    OptionsForm.reset();
                return;
            }
            // RunProcess does not read this text: it starts ExecutablePath with arguments made
            // from Options. A change made only here would not reach the program.
            CommandLine = Command + " " + (OptionsForm ? OptionsForm->OptionText() : "");
        }
        // RunProcess handles its own standard exceptions, so the catch below mainly serves the
        // preparation steps above.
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
