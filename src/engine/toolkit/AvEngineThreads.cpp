/*
 * Wraps the standard thread, mutex and semaphore so that callers see result codes in place of the
 * exceptions caught here. Mutexes and semaphores sit in optionals: init fills them, and the other
 * calls refuse an empty one. A created thread must be joined before its structure is destroyed or
 * used for another thread.
 */
#include "engine/toolkit/AvEngineThreads.h"

#include "scanapi/scanapi.h"

#include <cerrno>
#include <new>
#include <system_error>

int AvEngineThreadErrorCode(int error)
{
    switch (error) {
    case 0:
        return SCANAPI_OK;
    case EINVAL:
        return SCANAPI_E_INVALID_PARAMETER;
    case ENOMEM:
        return SCANAPI_E_NO_MEMORY;
    default:
        return SCANAPI_E_UNKNOWN;
    }
}

int AvEngineThreadCreate(AvEngineThread* thread, void (*routine)(void*), void* argument)
{
    // Assigning to a std::thread that is still joinable ends the program, so a structure whose
    // thread has not been joined is refused.
    if (!thread || !routine || thread->thread.joinable())
        return AvEngineThreadErrorCode(EINVAL);
    try {
        // Only the pointer is handed over, so what argument points to must live as long as the
        // routine uses it.
        thread->thread = std::thread(routine, argument);
    } catch (const std::system_error& failure) {
        return AvEngineThreadErrorCode(failure.code().value());
    } catch (const std::bad_alloc&) {
        return AvEngineThreadErrorCode(ENOMEM);
    }
    return SCANAPI_OK;
}

int AvEngineThreadJoin(AvEngineThread* thread)
{
    // After a join the thread is no longer joinable: a second join is refused here, while the
    // structure can take a new thread.
    if (!thread || !thread->thread.joinable())
        return AvEngineThreadErrorCode(EINVAL);
    try {
        thread->thread.join();
    } catch (const std::system_error& failure) {
        return AvEngineThreadErrorCode(failure.code().value());
    }
    return SCANAPI_OK;
}

int AvEngineMutexInit(AvEngineMutex* mutex)
{
    // A second init is refused, because emplace would destroy the existing mutex, perhaps while it
    // is locked.
    if (!mutex || mutex->mutex)
        return SCANAPI_E_INVALID_PARAMETER;
    mutex->mutex.emplace();
    return SCANAPI_OK;
}

int AvEngineMutexLock(AvEngineMutex* mutex)
{
    if (!mutex || !mutex->mutex)
        return SCANAPI_E_INVALID_PARAMETER;
    try {
        mutex->mutex->lock();
    } catch (const std::system_error& failure) {
        return AvEngineThreadErrorCode(failure.code().value());
    }
    return SCANAPI_OK;
}

int AvEngineMutexUnlock(AvEngineMutex* mutex)
{
    if (!mutex || !mutex->mutex)
        return SCANAPI_E_INVALID_PARAMETER;
    // The calling thread must hold the lock; std::mutex does not check this.
    mutex->mutex->unlock();
    return SCANAPI_OK;
}

int AvEngineMutexDestroy(AvEngineMutex* mutex)
{
    if (!mutex || !mutex->mutex)
        return SCANAPI_E_INVALID_PARAMETER;
    // A mutex someone holds is not destroyed under them.
    if (!mutex->mutex->try_lock())
        return SCANAPI_E_BUSY;
    // The trial lock has to be released first, since destroying a locked mutex is undefined. The
    // caller must not hold the mutex itself, as try_lock by the owner is undefined too.
    mutex->mutex->unlock();
    mutex->mutex.reset();
    return SCANAPI_OK;
}

int AvEngineSemaphoreInit(AvEngineSemaphore* semaphore, uint32_t count)
{
    // The semaphore's constructor requires a count within its maximum, so larger ones are refused
    // beforehand.
    if (!semaphore || semaphore->semaphore || count > uint32_t(std::counting_semaphore<>::max()))
        return SCANAPI_E_INVALID_PARAMETER;
    semaphore->semaphore.emplace(std::ptrdiff_t(count));
    return SCANAPI_OK;
}

int AvEngineSemaphorePost(AvEngineSemaphore* semaphore)
{
    if (!semaphore || !semaphore->semaphore)
        return SCANAPI_E_INVALID_PARAMETER;
    semaphore->semaphore->release();
    return SCANAPI_OK;
}
