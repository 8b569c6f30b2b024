// A text-to-speech engine for the tests ("purgelane-held-voice"): it has one voice,
// makes no sound and speaks until it is told to stop. A sentence never ends by
// itself and no audio device can fail it, so a test sees whether a Stop Speaking
// reached the speaking engine on any machine, with or without a sound server.
#include <QLocale>
#include <QTextToSpeechEngine>
#include <QTextToSpeechPlugin>
#include <QVoice>

class HeldVoiceEngine : public QTextToSpeechEngine {
    Q_OBJECT

public:
    explicit HeldVoiceEngine(QObject* parent) : QTextToSpeechEngine(parent)
    {
        m_voice = createVoice(QStringLiteral("Held"), QLocale(QLocale::English, QLocale::UnitedStates), QVoice::Female,
                              QVoice::Adult, QVariant());
    }

    QList<QLocale> availableLocales() const override { return {m_voice.locale()}; }
    QList<QVoice> availableVoices() const override { return {m_voice}; }

    void say(const QString& text) override
    {
        if (text.isEmpty()) return;
        setState(QTextToSpeech::Speaking);
    }
    void stop(QTextToSpeech::BoundaryHint) override { setState(QTextToSpeech::Ready); }
    void pause(QTextToSpeech::BoundaryHint) override
    {
        if (m_state == QTextToSpeech::Speaking) setState(QTextToSpeech::Paused);
    }
    void resume() override
    {
        if (m_state == QTextToSpeech::Paused) setState(QTextToSpeech::Speaking);
    }

    double rate() const override { return m_rate; }
    bool setRate(double rate) override
    {
        m_rate = rate;
        return true;
    }
    double pitch() const override { return m_pitch; }
    bool setPitch(double pitch) override
    {
        m_pitch = pitch;
        return true;
    }
    QLocale locale() const override { return m_voice.locale(); }
    bool setLocale(const QLocale& locale) override { return locale == m_voice.locale(); }
    double volume() const override { return m_volume; }
    bool setVolume(double volume) override
    {
        m_volume = volume;
        return true;
    }
    QVoice voice() const override { return m_voice; }
    bool setVoice(const QVoice& voice) override { return voice == m_voice; }
    QTextToSpeech::State state() const override { return m_state; }
    QTextToSpeech::ErrorReason errorReason() const override { return QTextToSpeech::ErrorReason::NoError; }
    QString errorString() const override { return {}; }

private:
    void setState(QTextToSpeech::State state)
    {
        if (state == m_state) return;
        m_state = state;
        emit stateChanged(state);
    }

    QVoice m_voice;
    QTextToSpeech::State m_state = QTextToSpeech::Ready;
    double m_rate = 0;
    double m_pitch = 0;
    double m_volume = 1;
};

class HeldVoicePlugin : public QObject, public QTextToSpeechPlugin {
    Q_OBJECT
    Q_INTERFACES(QTextToSpeechPlugin)
    Q_PLUGIN_METADATA(IID "org.qt-project.qt.speech.tts.plugin/6.0" FILE "HeldVoicePlugin.json")

public:
    QTextToSpeechEngine* createTextToSpeechEngine(const QVariantMap&, QObject* parent, QString*) const override
    {
        return new HeldVoiceEngine(parent);
    }
};

#include "HeldVoicePlugin.moc"
