// otfconvert: converts an OTF trace, or the part of it selected on the command line, into a
// sequence-chart diagram document on standard output; --analyse prints a summary instead.

#include "CommandLine.h"
#include "Converter.h"
#include "Output.h"

#include <open-trace-format/otf.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace otfconvert;

namespace {

constexpr const char* programName = "otfconvert";

struct FileManagerCloser {
    void operator()(OTF_FileManager* m) const { OTF_FileManager_close(m); }
};
struct ReaderCloser {
    void operator()(OTF_Reader* r) const { OTF_Reader_close(r); }
};
struct HandlerArrayCloser {
    void operator()(OTF_HandlerArray* h) const { OTF_HandlerArray_close(h); }
};

int reportOutputFailure(const Output& out) {
    std::fprintf(stderr, "%s ERROR: could not write to standard output: %s\n", programName,
                 std::strerror(out.error()));
    return 1;
}

// Writes out what is left; a failed write turns `code` into 1, with its message.
int finishOutput(Output& out, int code) {
    if (!out.flush()) return reportOutputFailure(out);
    return code;
}

int convert(const Settings& settings, Output& out) {
    const std::string& name = *settings.traceName;
    std::unique_ptr<OTF_FileManager, FileManagerCloser> manager(OTF_FileManager_open(settings.maxOpenFiles));
    // The library cannot take an empty name: it is refused like any name that does not open.
    std::unique_ptr<OTF_Reader, ReaderCloser> reader(
        manager && !name.empty() ? OTF_Reader_open(name.c_str(), manager.get()) : nullptr);
    if (!reader) {
        std::fprintf(stderr, "%s ERROR: could not open '%s'\n", programName, name.c_str());
        return 1;
    }
    uint32_t bufferSize = readBufferSize(settings.bufferSize);
    if (bufferSize != static_cast<uint32_t>(settings.bufferSize))
        std::fprintf(stderr,
                     "Warning: read buffer size %d raised to %u, the least the trace library can "
                     "read with.\n",
                     settings.bufferSize, bufferSize);
    OTF_Reader_setBufferSizes(reader.get(), bufferSize);

    Converter converter(settings, out);
    std::unique_ptr<OTF_HandlerArray, HandlerArrayCloser> handlers(OTF_HandlerArray_open());
    if (!handlers) {
        std::fprintf(stderr, "%s ERROR: out of memory\n", programName);
        return 1;
    }
    converter.registerHandlers(handlers.get());

    converter.begin();
    // A handler that stops the reader makes it answer with a read error; that is no failure.
    bool readFailed = OTF_Reader_readDefinitions(reader.get(), handlers.get()) == OTF_READ_ERROR &&
                      !converter.stopRequested();
    if (!readFailed && !converter.stopRequested())
        readFailed = OTF_Reader_readEvents(reader.get(), handlers.get()) == OTF_READ_ERROR &&
                     !converter.stopRequested();
    converter.finish();
    out.flush();  // a failure is reported after the reading ones

    if (converter.outOfMemory()) {
        std::fprintf(stderr, "%s ERROR: out of memory while reading '%s'\n", programName, name.c_str());
        return 1;
    }
    if (readFailed) {
        std::fprintf(stderr, "%s ERROR: could not read '%s'\n", programName, name.c_str());
        return 1;
    }
    if (out.failed()) return reportOutputFailure(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Output out(STDOUT_FILENO, 1 << 17);
    CommandLine command = parseCommandLine(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    switch (command.action) {
        case CommandLine::Action::Help:
            out << helpText();
            return finishOutput(out, 0);
        case CommandLine::Action::Version:
            out << versionText();
            return finishOutput(out, 0);
        case CommandLine::Action::UnknownOption:
            std::fprintf(stderr, "ERROR: Unknown option %s.\n", command.unknownOption.c_str());
            return 1;
        case CommandLine::Action::Convert:
            break;
    }
    const Settings& settings = command.settings;
    if (!settings.trailing.empty()) {
        std::fputs("Warning: trailing garbage on command ignored:", stderr);
        for (const std::string& arg : settings.trailing) std::fprintf(stderr, " %s", arg.c_str());
        std::fputs("\n", stderr);
    }
    if (!settings.traceName) {
        out << " no input file specified, abort\n";
        return finishOutput(out, 1);
    }
    if (settings.maxOpenFiles == 0) {
        out << " there must be at least 1 available filehandle\n";
        return finishOutput(out, 1);
    }
    return convert(settings, out);
}
