// libsmbclient with more than a hundred Samba libraries behind it is loaded by the share worker
// on its first call: a system without it gets a message on the share, not a worker that cannot
// start. These definitions stand for its functions and call the real ones, looked up once.
#include <libsmbclient.h>

#include <cerrno>
#include <cstdio>
#include <type_traits>

#include <dlfcn.h>

namespace {

// The handle of the loaded library, or null when it could not be loaded. The static is set by the
// first caller and holds for the whole process, so a failed load is not tried again.
void *Library()
{
    // RTLD_NOW makes a library with unresolved symbols fail here, where it can be reported, and
    // not in the middle of a later share call.
    static void *const handle = [] {
        void *h = dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            std::fprintf(stderr, "tavrix-smb: %s\n", dlerror());
        return h;
    }();
    return handle;
}

// The address of a function in the library as type F, null without the library or the name.
// Because dlsym searches the handle and its dependencies, it finds the library's function and not
// the definition of the same name below.
template <typename F> F Symbol(const char *name)
{
    void *lib = Library();
    return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

// The result of a call that cannot be made: null or zero, with ENOSYS in errno. For
// smbc_new_context that null makes ContextOf give up, and ShareCall then answers ENOSYS to the
// program.
template <typename R> R Missing()
{
    errno = ENOSYS;
    if constexpr (!std::is_void_v<R>)
        return R{};
}

} // namespace

/// Loads the library now: a worker started ahead of its first call spends the wait on it then.
bool LoadSmbLibrary()
{
    // The worker's main ignores the result; without the library, the answer to a share call
    // carries the error.
    return Library() != nullptr;
}

// Defines one function under its libsmbclient name. Its pointer type comes from the header through
// decltype, and each expansion keeps its own static pointer, so a null found once stays null.
#define TAVRIX_SMBC(ret, name, params, args)                                                       \
    ret name params                                                                                \
    {                                                                                              \
        static const auto real = Symbol<decltype(&name)>(#name);                                   \
        if (!real)                                                                                 \
            return Missing<ret>();                                                                 \
        return real args;                                                                          \
    }

extern "C" {
// A further smbc_ function used by the worker needs its line here to go through the late load. The
// smbc_getFunction entries return pointers into the library itself, so reads, writes and the like
// need no definitions of their own.
TAVRIX_SMBC(SMBCCTX *, smbc_new_context, (void), ())
TAVRIX_SMBC(SMBCCTX *, smbc_init_context, (SMBCCTX * c), (c))
TAVRIX_SMBC(int, smbc_free_context, (SMBCCTX * c, int shutdown), (c, shutdown))
TAVRIX_SMBC(void, smbc_setDebug, (SMBCCTX * c, int debug), (c, debug))
TAVRIX_SMBC(void, smbc_setTimeout, (SMBCCTX * c, int timeout), (c, timeout))
TAVRIX_SMBC(void, smbc_setOptionUserData, (SMBCCTX * c, void *data), (c, data))
TAVRIX_SMBC(void *, smbc_getOptionUserData, (SMBCCTX * c), (c))
TAVRIX_SMBC(void, smbc_setOptionNoAutoAnonymousLogin, (SMBCCTX * c, smbc_bool b), (c, b))
TAVRIX_SMBC(void, smbc_setOptionUseKerberos, (SMBCCTX * c, smbc_bool b), (c, b))
TAVRIX_SMBC(void, smbc_setOptionFallbackAfterKerberos, (SMBCCTX * c, smbc_bool b), (c, b))
TAVRIX_SMBC(void, smbc_setOptionUseCCache, (SMBCCTX * c, smbc_bool b), (c, b))
TAVRIX_SMBC(void,
            smbc_setFunctionAuthDataWithContext,
            (SMBCCTX * c, smbc_get_auth_data_with_context_fn fn),
            (c, fn))
TAVRIX_SMBC(smbc_open_fn, smbc_getFunctionOpen, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_close_fn, smbc_getFunctionClose, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_read_fn, smbc_getFunctionRead, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_write_fn, smbc_getFunctionWrite, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_lseek_fn, smbc_getFunctionLseek, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_stat_fn, smbc_getFunctionStat, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_fstat_fn, smbc_getFunctionFstat, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_unlink_fn, smbc_getFunctionUnlink, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_rename_fn, smbc_getFunctionRename, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_mkdir_fn, smbc_getFunctionMkdir, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_rmdir_fn, smbc_getFunctionRmdir, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_chmod_fn, smbc_getFunctionChmod, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_setxattr_fn, smbc_getFunctionSetxattr, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_utimes_fn, smbc_getFunctionUtimes, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_opendir_fn, smbc_getFunctionOpendir, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_closedir_fn, smbc_getFunctionClosedir, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_readdir_fn, smbc_getFunctionReaddir, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_readdirplus_fn, smbc_getFunctionReaddirPlus, (SMBCCTX * c), (c))
TAVRIX_SMBC(smbc_purge_cached_fn, smbc_getFunctionPurgeCachedServers, (SMBCCTX * c), (c))
}
