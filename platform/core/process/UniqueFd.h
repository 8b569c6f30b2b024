#pragma once
#include <fcntl.h>
#include <unistd.h>

// A file descriptor that closes itself: one owner, movable, never copied.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int Release() noexcept
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes what it holds (if anything) and takes fd.
    void Reset(int fd = -1) noexcept
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

    // A pipe whose two ends are closed on exec, so that no program started by
    // another thread holds it open. False (errno set) when the system refuses.
    static bool Pipe(UniqueFd& readEnd, UniqueFd& writeEnd)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        readEnd.Reset(fds[0]);
        writeEnd.Reset(fds[1]);
        return true;
    }

private:
    int m_fd = -1;
};
