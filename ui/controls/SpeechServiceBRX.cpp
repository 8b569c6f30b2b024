#include "ui/controls/SpeechServiceBRX.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextToSpeech>

namespace SpeechServiceBRX {

namespace {

QString& engineName()
{
    static QString name = QStringLiteral("flite");
    return name;
}

QPointer<QTextToSpeech>& engine()
{
    static QPointer<QTextToSpeech> instance;
    return instance;
}

bool& loadTried()
{
    static bool tried = false;
    return tried;
}

void dropEngine()
{
    delete engine().data();
    engine() = nullptr;
    loadTried() = false;
}

// The engine, loaded on first use; null when no voice can be had.
QTextToSpeech* loadedEngine()
{
    if (engine()) return engine().data();
    if (loadTried()) return nullptr;
    loadTried() = true;
    if (!QCoreApplication::instance()) return nullptr;
    if (!QTextToSpeech::availableEngines().contains(engineName())) return nullptr;
    // Owned by the application object, so it goes before the plug-ins unload.
    auto* tts = new QTextToSpeech(engineName(), QCoreApplication::instance());
    if (tts->state() == QTextToSpeech::Error || tts->availableVoices().isEmpty()) {
        delete tts;
        return nullptr;
    }
    engine() = tts;
    return tts;
}

}  // namespace

bool IsAvailable()
{
    return loadedEngine() != nullptr;
}

void SpeakBRX(const QString& text, bool interrupt)
{
    if (!loadedEngine()) return;
    if (interrupt || engine()->state() == QTextToSpeech::Error) StopSpeaking();
    QTextToSpeech* tts = loadedEngine();
    if (!tts || text.trimmed().isEmpty()) return;
    tts->say(text);
}

void StopSpeaking()
{
    QTextToSpeech* tts = loadedEngine();
    if (!tts) return;
    if (tts->state() == QTextToSpeech::Error) {
        // An engine in its error state does not come back by itself.
        dropEngine();
        loadedEngine();
        return;
    }
    tts->stop();
}

State CurrentState()
{
    QTextToSpeech* tts = loadedEngine();
    if (!tts) return State::Unavailable;
    switch (tts->state()) {
        case QTextToSpeech::Ready:
            return State::Ready;
        case QTextToSpeech::Speaking:
        case QTextToSpeech::Paused:
            return State::Speaking;
        case QTextToSpeech::Error:
            break;
    }
    return State::Error;
}

void SetEngineName(const QString& name)
{
    dropEngine();
    engineName() = name.isEmpty() ? QStringLiteral("flite") : name;
}

}  // namespace SpeechServiceBRX
