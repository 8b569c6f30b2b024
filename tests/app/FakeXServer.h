#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

namespace realstart {

// An X server on a loopback port that only hears what a client offers: it keeps the
// authorization (name and data) of each connection's setup, then refuses the
// connection and closes it, or (Answer::Never) keeps it open and never says a word,
// as a display that hangs. Its display number is one whose port was free.
class FakeXServer {
public:
    struct Offer {
        QByteArray name;
        QByteArray data;
        bool operator==(const Offer&) const = default;
    };
    enum class Answer { Refusal, Never };

    explicit FakeXServer(Answer answer = Answer::Refusal);
    ~FakeXServer();
    FakeXServer(const FakeXServer&) = delete;
    FakeXServer& operator=(const FakeXServer&) = delete;

    bool Listening() const { return m_listener >= 0; }
    int Display() const { return m_display; }
    // What DISPLAY names to reach it: "127.0.0.1:N".
    QString DisplayName() const;
    // The offers of every connection so far, in order.
    QList<Offer> Offers() const;

private:
    void Serve();
    void Hear(int client);

    Answer m_answer;
    // The connections that are never answered, closed as the server goes.
    QList<int> m_held;
    int m_listener = -1;
    int m_display = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<Offer> m_offers;
};

// An X authority file's entry that gives cookie for display at every address
// (FamilyWild), as MIT-MAGIC-COOKIE-1.
QByteArray XAuthorityEntry(int display, const QByteArray& cookie);

}  // namespace realstart
