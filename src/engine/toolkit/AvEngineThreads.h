#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>

// Thread, mutex and semaphore wrappers over the standard library that answer the engine's result codes.

// The engine's code for a system error number: 0 -> 0, EINVAL (22) -> 1, ENOMEM (12) -> 7, anything else 50.
int AvEngineThreadErrorCode(int error);

struct AvEngineThread
{
    std::thread thread;
};
int AvEngineThreadCreate(AvEngineThread* thread, void (*routine)(void*), void* argument);
int AvEngineThreadJoin(AvEngineThread* thread);

struct AvEngineMutex
{
    std::optional<std::mutex> mutex;
};
int AvEngineMutexInit(AvEngineMutex* mutex);
int AvEngineMutexLock(AvEngineMutex* mutex);
int AvEngineMutexUnlock(AvEngineMutex* mutex);
int AvEngineMutexDestroy(AvEngineMutex* mutex);

struct AvEngineSemaphore
{
    std::optional<std::counting_semaphore<>> semaphore;
};
int AvEngineSemaphoreInit(AvEngineSemaphore* semaphore, uint32_t count);
int AvEngineSemaphorePost(AvEngineSemaphore* semaphore);
