#pragma once
#include <QString>

// The framework's speech output, spoken for real through Qt's text-to-speech
// module with the offline flite voices. One engine serves the whole
// application, on the main thread.
//
// Without a voice (no engine, or an engine with no voices) the speech commands
// of the text controls are disabled rather than left to do nothing.
namespace SpeechServiceBRX {

enum class State {
    Ready,     // idle, a voice is loaded
    Speaking,  // speaking (or paused)
    Error,     // the engine failed: no audio device, or a broken engine
    Unavailable,
};

// True when a voice could be loaded. Loads the engine on first use.
bool IsAvailable();

// Speaks the text. With interrupt, speech in progress is stopped first. A text
// of blanks only is silence: speaking " " with interrupt is how the controls
// stop speaking. Does nothing without a voice.
void SpeakBRX(const QString& text, bool interrupt);

// Stops speech in progress. An engine that failed (with no audio device flite
// ends a sentence in its error state) is loaded afresh, so it is ready again.
void StopSpeaking();

State CurrentState();

// For tests and diagnostics: the engine to load ("flite" when empty). A name no
// plug-in has leaves the service without a voice. Drops the current engine.
void SetEngineName(const QString& name);

}  // namespace SpeechServiceBRX
