#ifndef TONE_H
#define TONE_H

#include <QIODevice>
#include <QVector>

class AudioOut;
class Band;

// The reference tones: one gated sine per band, mixed into the playback format
// (`outputFormat`). The output stream pulls from it; which bands sound and when is
// decided by the strobe display through each band's gate flags and countdowns, so
// all tone state lives in the bands and survives a change of output device.
class Tone : public QIODevice
{
    Q_OBJECT

public:
    // The band list is reached through the owner's strobe display.
    explicit Tone(AudioOut* owner);
    // Mixes the given band list instead: a tool or a test can pull the tones
    // without any output device.
    explicit Tone(QVector<Band*>* bands);
    ~Tone() override;

    // The stream pulls whenever it needs data, whatever this says.
    qint64 bytesAvailable() const override;

    // Advances the band's start/stop countdowns and its envelope by one output frame at
    // rate Hz and returns the envelope's gain, in [0, 2]: 0 closed, 2 open.
    static double gate(Band* band, double rate);

    AudioOut* owner; // not owned; may be null

protected:
    // Fills whole frames only, and returns the number of bytes written.
    qint64 readData(char* data, qint64 maxlen) override;
    // The tones are generated, not played back from a writer: ignores the data.
    qint64 writeData(const char* data, qint64 len) override;

private:
    QVector<Band*>* bandList() const;

    QVector<Band*>* givenBands = nullptr; // not owned
};

#endif // TONE_H
