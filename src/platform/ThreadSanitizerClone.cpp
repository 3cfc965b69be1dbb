// Built into ThreadSanitizer builds only (see CMakeLists.txt).
//
// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): until it runs the new program, the child shares the
// parent's memory, and with it the parent thread's sanitizer state. The C library calls the child makes on its way
// (closing and duplicating descriptors, exec) pass through the sanitizer and leave that state changed for the parent:
// the thread's later locks go unseen, and the sanitizer reports races on data that the lock protects. This clone keeps
// the child waiting parent (CLONE_VFORK) but gives the child a copy of the memory, as fork does.

#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list extra;
    va_start(extra, argument);
    pid_t* parentTid = va_arg(extra, pid_t*);
    void* tls = va_arg(extra, void*);
    pid_t* childTid = va_arg(extra, pid_t*);
    va_end(extra);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return real(function, stack, flags, argument, parentTid, tls, childTid);
}
