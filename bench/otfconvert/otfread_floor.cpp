// otfread_floor <trace>: reads every definition and event record of the trace with handlers that
// do nothing; the least any converter of the trace can cost.
#include <open-trace-format/otf.h>

#include <cstdio>

namespace {

// Each handler ignores its record and returns 0 so that reading goes on; the work measured is
// decoding alone.
int defTimerResolution(void*, uint32_t, uint64_t, OTF_KeyValueList*) { return 0; }
int defProcessGroup(void*, uint32_t, uint32_t, const char*, uint32_t, const uint32_t*, OTF_KeyValueList*) { return 0; }
int defProcess(void*, uint32_t, uint32_t, const char*, uint32_t, OTF_KeyValueList*) { return 0; }
int defFunctionGroup(void*, uint32_t, uint32_t, const char*, OTF_KeyValueList*) { return 0; }
int defFunction(void*, uint32_t, uint32_t, const char*, uint32_t, uint32_t, OTF_KeyValueList*) { return 0; }
int enter(void*, uint64_t, uint32_t, uint32_t, uint32_t, OTF_KeyValueList*) { return 0; }
int leave(void*, uint64_t, uint32_t, uint32_t, uint32_t, OTF_KeyValueList*) { return 0; }
int sendMsg(void*, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, OTF_KeyValueList*) { return 0; }
int recvMsg(void*, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, OTF_KeyValueList*) { return 0; }
int beginProcess(void*, uint64_t, uint32_t, OTF_KeyValueList*) { return 0; }
int endProcess(void*, uint64_t, uint32_t, OTF_KeyValueList*) { return 0; }

// OTF takes handlers as untyped function pointers, so the typed pointer is cast through a plain
// function pointer. The reader calls it with the arguments of record type `type`, so F's signature
// must match that record's handler.
template <typename F>
void set(OTF_HandlerArray* h, F* f, uint32_t type) {
    OTF_HandlerArray_setHandler(h, reinterpret_cast<OTF_FunctionPointer*>(reinterpret_cast<void (*)()>(f)), type);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: otfread_floor <trace>\n");
        return 2;
    }
    // The file manager limits how many trace files the reader keeps open at once.
    OTF_FileManager* manager = OTF_FileManager_open(100);
    OTF_Reader* reader = OTF_Reader_open(argv[1], manager);
    if (!reader) {
        std::fprintf(stderr, "otfread_floor: could not open '%s'\n", argv[1]);
        return 1;
    }
    // Every stream the reader opens gets a buffer of this size.
    OTF_Reader_setBufferSizes(reader, 4096);
    OTF_HandlerArray* h = OTF_HandlerArray_open();
    set(h, defTimerResolution, OTF_DEFTIMERRESOLUTION_RECORD);
    set(h, defProcessGroup, OTF_DEFPROCESSGROUP_RECORD);
    set(h, defProcess, OTF_DEFPROCESS_RECORD);
    set(h, defFunctionGroup, OTF_DEFFUNCTIONGROUP_RECORD);
    set(h, defFunction, OTF_DEFFUNCTION_RECORD);
    set(h, enter, OTF_ENTER_RECORD);
    set(h, leave, OTF_LEAVE_RECORD);
    set(h, sendMsg, OTF_SEND_RECORD);
    set(h, recvMsg, OTF_RECEIVE_RECORD);
    set(h, beginProcess, OTF_BEGINPROCESS_RECORD);
    set(h, endProcess, OTF_ENDPROCESS_RECORD);
    // Definitions are read before events. Each call returns the number of records read, or
    // OTF_READ_ERROR.
    uint64_t definitions = OTF_Reader_readDefinitions(reader, h);
    uint64_t events = OTF_Reader_readEvents(reader, h);
    // The reader is closed first, because it uses the handler array and the file manager.
    OTF_Reader_close(reader);
    OTF_HandlerArray_close(h);
    OTF_FileManager_close(manager);
    // The exit code is 1 if either read failed and 0 otherwise, so a caller can reject the timing
    // of a broken trace.
    return definitions == OTF_READ_ERROR || events == OTF_READ_ERROR ? 1 : 0;
}
