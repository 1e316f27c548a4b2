/* The target-server interface that wtxlink is written against.
 *
 * It declares the calls, types and constants of the target server's tool interface that the
 * module uses, with the meaning the module relies on.  On this machine the calls are implemented
 * by the simulated target server of ../sim (library wtxsim); where the target server's own
 * libraries are present, the module is built against their header and libraries instead.
 *
 * Every call except wtxInitialize takes the connection handle first.  A failing call leaves a
 * code and a text that wtxErrGet and wtxErrMsgGet give for the same handle.  Every record that
 * a call returns belongs to the platform and must be given back once with wtxResultFree.
 */
#ifndef WTXLINK_PLATFORM_WTX_H
#define WTXLINK_PLATFORM_WTX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define WTX_API __attribute__((visibility("default")))
#else
#define WTX_API
#endif

typedef struct _wtx *HWTX;         /* connection handle */
typedef uint32_t TGT_ADDR_T;       /* target address */
typedef uint32_t TGT_ARG_T;        /* argument of a direct call */
typedef int32_t TGT_INT_T;         /* target integer */
typedef int STATUS;                /* WTX_OK or WTX_ERROR */
typedef int BOOL32;
typedef uint32_t WTX_ERROR_T;      /* error code */

#define WTX_OK 0
#define WTX_ERROR (-1)

#define WTX_ENDIAN_BIG 0
#define WTX_ENDIAN_LITTLE 1
#define WTX_ENDIAN_UNKNOWN (-1)

#define WTX_ERR_API_REGISTRY_UNREACHABLE 0x10136

typedef struct wtx_symbol {
    char *name;
    TGT_ADDR_T value;
    uint8_t type;
    struct wtx_symbol *next;
} WTX_SYMBOL;

typedef struct wtx_sym_list {
    WTX_SYMBOL *pSymbol;
} WTX_SYM_LIST;

typedef struct ld_m_section {
    uint32_t flags;
    TGT_ADDR_T addr;
    uint32_t length;
} LD_M_SECTION;

/* Describes an object module to load, and the module that was loaded. */
typedef struct wtx_ld_m_file_desc {
    char *filename;
    int32_t loadFlag;
    uint32_t moduleId;
    uint32_t nSections;
    LD_M_SECTION *section;
    WTX_SYM_LIST undefSymList;
} WTX_LD_M_FILE_DESC;

/* One entry of the registry of target servers. */
typedef struct wtx_desc_q {
    char *wpwrName;
    char *wpwrType;
    char *wpwrKey;
    struct wtx_desc_q *pNext;
} WTX_DESC_Q;

/* Answer of a memory-walk program: a sequence of items, each a one-byte type code followed by
 * its value in the target's byte order.
 *   0  32-bit integer, 4 bytes          1  text, its characters and a NUL
 *   2  16-bit integer, 2 bytes          3  8-bit integer, 1 byte
 *   4  32-bit float, 4 bytes            5  64-bit float, as two 32-bit words
 *   6  64-bit float in a 10-byte item
 * A 64-bit float is carried as two words: for a little-endian target the high word comes
 * first, for any other target the low word; a 10-byte item pads it with 2 bytes, in front for
 * a little-endian target and behind for a big-endian one. */
typedef struct wtx_gopher_tape {
    uint16_t len;
    char *data;
} WTX_GOPHER_TAPE;

enum {
    WTX_GOPHER_UINT32 = 0,
    WTX_GOPHER_STRING = 1,
    WTX_GOPHER_UINT16 = 2,
    WTX_GOPHER_UINT8 = 3,
    WTX_GOPHER_FLOAT32 = 4,
    WTX_GOPHER_FLOAT64 = 5,
    WTX_GOPHER_FLOAT80 = 6
};

WTX_API STATUS wtxInitialize(HWTX *phWtx);
WTX_API STATUS wtxTerminate(HWTX hWtx);
WTX_API STATUS wtxToolAttach(HWTX hWtx, const char *targetName, const char *toolName);
WTX_API STATUS wtxToolDetach(HWTX hWtx);
WTX_API BOOL32 wtxVerify(HWTX hWtx);

/* Registry entries whose name, type and key match the three regular expressions. */
WTX_API WTX_DESC_Q *wtxInfoQ(HWTX hWtx, const char *namePat, const char *typePat,
                             const char *keyPat);

WTX_API WTX_LD_M_FILE_DESC *wtxObjModuleLoad(HWTX hWtx, WTX_LD_M_FILE_DESC *pFileDesc);
WTX_API WTX_SYMBOL *wtxSymFind(HWTX hWtx, const char *symName, TGT_ADDR_T symValue,
                               BOOL32 exactName, uint8_t symType, uint8_t typeMask);
WTX_API WTX_GOPHER_TAPE *wtxGopherEval(HWTX hWtx, const char *inputString);
WTX_API STATUS wtxResultFree(HWTX hWtx, void *pResult);

WTX_API STATUS wtxDirectCall(HWTX hWtx, TGT_ADDR_T entry, void *pRetVal, TGT_ARG_T arg0,
                             TGT_ARG_T arg1, TGT_ARG_T arg2, TGT_ARG_T arg3, TGT_ARG_T arg4,
                             TGT_ARG_T arg5, TGT_ARG_T arg6, TGT_ARG_T arg7, TGT_ARG_T arg8,
                             TGT_ARG_T arg9);
WTX_API STATUS wtxTargetReset(HWTX hWtx);
WTX_API int wtxTargetEndianGet(HWTX hWtx);

WTX_API WTX_ERROR_T wtxErrGet(HWTX hWtx);
WTX_API const char *wtxErrMsgGet(HWTX hWtx);
WTX_API const char *wtxErrToMsg(HWTX hWtx, WTX_ERROR_T errCode);

#ifdef __cplusplus
}
#endif

#endif
