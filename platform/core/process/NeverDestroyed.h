#pragma once
#include <cstddef>
#include <new>
#include <utility>

// A process-wide object that is built on first use of its holder and never destroyed.
// For state that detached threads (workers, metadata walks) touch: at exit such a
// thread may still be finishing, and must never meet an object that static destruction
// has already torn down.
template <typename T>
class NeverDestroyed {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args)
    {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) std::byte m_storage[sizeof(T)];
};
