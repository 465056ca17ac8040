/*
 * Holds the state behind the strobe view (bands, reference frequency, scale, spectrum and pitch
 * modes) and applies the user's actions to it. Tuning runs through setFrequency(), which may swap
 * in a piano target, publishes the tuning and has map() tune the bands; retune() repeats this for
 * the last requested frequency after bands, piano targets or measured inharmonicity change. Edits
 * to the band list are followed by updateSpan() where an end of the list moves. Beside this, one
 * timer judges the bands and another polls the other strobes, while one-shot timers advance the
 * pending modes.
 */
#include "strobe/strobe.h"

#include "scale/pianokeyboard.h"

#include "app/mywindow.h"
#include "app/preferences.h"
#include "app/sharedblock.h"
#include "audio/analysispipeline.h"
#include "audio/fastlog2.h"
#include "strobe/band.h"
#include "strobe/bandjudge.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QTextEdit>

#include <cmath>

namespace {

// A second call of detect() or spectrum() within this wait selects the continuous mode instead.
constexpr int ModeStepMs = 320;    // wait before a one-shot mode arms
constexpr int RaisePeriodMs = 345; // poll of the other running strobes
constexpr int LabelShowMs = 2000;

} // namespace

Strobe::Strobe(MyWindow* w)
    : window(w)
    , canvas(&bands, &scale)
{
    // The description travels as a non-const reference and setDesc() writes line breaks into the
    // sender's own string. That needs a direct call: a queued connection cannot carry such a
    // reference.
    connect(&scale, SIGNAL(setDesc(const QString&, QString&, const QString&)), this,
            SLOT(setDesc(QString, QString&, QString)));
    connect(&bandTimer, SIGNAL(timeout()), this, SLOT(updateBands()));
    bandTimer.start(AnalysisPipeline::JudgementPeriodMs);
    // A new strobe's start brings this window to the front within one poll period. Qt's
    // default (coarse) timer may fire up to 5 % of the interval late, 17 ms past it.
    raiseTimer.setTimerType(Qt::PreciseTimer);
    raiseTimer.setInterval(RaisePeriodMs);
    connect(&raiseTimer, SIGNAL(timeout()), this, SLOT(checkRaise()));
    raiseTimer.start();

    // The stored band list replaces these once the preferences are read; until then
    // the strobe shows the fundamental and its first two harmonics.
    loadBands(Band::defaultPoints());
}

Strobe::~Strobe()
{
    delete scaleBoxMade; // null if the window went first and took it along
    // The canvas is a member, so it outlives this body and still points at the list. Emptying the
    // list leaves it no deleted bands to find.
    qDeleteAll(bands);
    bands.clear();
}

// The box is built at first use. Texts that setDesc() received earlier wait in scaleText,
// scaleInfo and scaleDetails and are filled in here; later ones go straight into the existing box.
MyMessageBox& Strobe::scaleBox()
{
    if (scaleBoxMade)
        return *scaleBoxMade;
    scaleBoxMade =
        new MyMessageBox(QMessageBox::Information, QStringLiteral("current scale/temperament"),
                         scaleText, QMessageBox::NoButton, window);
    MyMessageBox& box = *scaleBoxMade;
    box.setStandardButtons(QMessageBox::Open | QMessageBox::Close);
    for (QAbstractButton* b : box.buttons()) {
        // Open carries the accept role and Close the reject role, so the buttons are found without
        // relying on their order.
        const QMessageBox::ButtonRole role = box.buttonRole(b);
        if (role == QMessageBox::RejectRole)
            b->setText(QStringLiteral("Keep"));
        else if (role == QMessageBox::AcceptRole)
            b->setText(QStringLiteral("Change"));
    }
    box.setInformativeText(scaleInfo);
    showScaleDetails();
    return box;
}

void Strobe::showScaleDetails()
{
    if (!scaleBoxMade || scaleDetails.isEmpty())
        return;
    scaleBoxMade->setDetailedText(scaleDetails);
    // QMessageBox creates its text edit when it is given a detailed text, so the search has to
    // come after setDetailedText().
    if (QTextEdit* text = scaleBoxMade->findChild<QTextEdit*>())
        text->setFixedHeight(270);
}

void Strobe::loadBands(const QVector<QPoint>& stored)
{
    // A stored list may have been edited by hand: a band needs a positive ratio, or every
    // relative quantity of the strobe becomes infinite.
    QVector<QPoint> points;
    for (const QPoint& pt : stored) {
        if (Band::isBand(pt.x(), pt.y()))
            points.append(pt);
        else
            qWarning() << "ignoring a band with the ratio" << pt.x() << "/" << pt.y();
    }
    // From here on there is at least one point, which points.first() below relies on.
    if (points.isEmpty())
        points = Band::defaultPoints();
    // The selection and the tone count refer to the old bands, so they are reset before those are
    // deleted.
    canvas.selectedBand = -1;
    canvas.toneCount = 0;
    canvas.beepMode = false;
    qDeleteAll(bands);
    bands.clear();
    const double r0 = Band::ratioOf(points.first().x(), points.first().y());
    for (const QPoint& pt : points) {
        const double r = Band::ratioOf(pt.x(), pt.y());
        Band* b = new Band;
        // Relative to the first band, which gets 0.5; a band with twice its ratio gets 0.25.
        b->halfPeriod = 0.5 / (r / r0);
        b->num = pt.x();
        b->den = pt.y();
        bands.append(b);
    }
    updateSpan();
    retune();
    relayout();
}

void Strobe::checkRaise()
{
    if (window)
        window->sharedBlock.checkRaise(*this);
}

void Strobe::loadSettings(QObject* root)
{
    Preferences::load(*this, root, window ? &window->sharedBlock : nullptr);
}

void Strobe::saveSettings()
{
    Preferences::save(*this, window ? &window->sharedBlock : nullptr);
}

// Slot of the one-shot timer started by spectrum(). If another call has moved the mode on from
// Pending in the meantime, the late timeout changes nothing.
void Strobe::singleSpec()
{
    if (specMode == SpecMode::Pending)
        specMode = SpecMode::Armed;
}

void Strobe::singlePitch()
{
    if (autoMode == AutoMode::Pending)
        autoMode = AutoMode::Once;
}

void Strobe::updateBands()
{
    for (Band* b : qAsConst(bands))
        BandJudge::judge(*b, slack, canvas.centsAvg);
}

void Strobe::setFrequency(double f)
{
    if (std::isnan(f))
        return;
    // The requested value is kept apart from `frequency`, which a piano target may replace below.
    // retune() starts from the request, so switching the targets off brings it back.
    scaleFrequency = f;
    frequency = f;
    key = pianoKey(f, piano.concertHz);
    // A measured inharmonicity counts for the key it was measured on and no other; key 0 stands
    // for no key. A piano target for the key overrides it.
    inharmonicity = key != 0 && key == measuredKey ? measuredB : 0.0;
    if (piano.on && key != 0 && piano.hz[key] > 0.0) {
        frequency = piano.hz[key];
        inharmonicity = piano.B[key];
    }
    publishTuning();
    // map() toggles the flag; toggling it first re-tunes in the current mode.
    canvas.map = !canvas.map;
    map();
    // The axis starts a factor 2.2 below the first band. updateSpan() makes it 4.84 = 2.2 * 2.2
    // times the span wide, which puts its end 2.2 above the last band.
    if (!bands.isEmpty())
        canvas.specLeft = fastLog2Q16(bands.first()->rel / 2.2);
}

void Strobe::stateChanged(Qt::ApplicationState s)
{
    if (s == Qt::ApplicationActive)
        emit audioResume();
    else if (s == Qt::ApplicationSuspended) {
        // Saved before the audio is told to stop, since a suspended application may be ended
        // without running any more of its code.
        saveSettings();
        emit audioSuspend();
    }
}

// Makes band t's ratio the current one, which addelTrack() uses for the next band it adds. An
// index outside the list is ignored.
void Strobe::fwdRatio(int t)
{
    if (t < 0 || t >= bands.size())
        return;
    ratioNum = bands[t]->num;
    ratioDen = bands[t]->den;
    emit sigRatio(QVariant(ratioNum), QVariant(ratioDen));
}

QString Strobe::scaleFolder(const QString& programFolder)
{
    // A "scala" folder beside the working directory wins, as it always has; otherwise the
    // library installed with the program, found from the program's own folder, so that
    // installs under /usr or /usr/local and a moved tree all find theirs. A program that
    // runs from its build tree (as "setup.sh start" runs it) has no installed library
    // but the copy its build made beside it.
    const QString local = QStringLiteral("scala");
    if (QDir(local).exists())
        return local;
    const QString program =
        programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    const QString installed =
        QDir::cleanPath(program + QLatin1Char('/') + QStringLiteral(VORABELL_SCALA_FROM_BINDIR));
    const QString built = QDir::cleanPath(program + QStringLiteral("/scala"));
    // If neither folder exists, the installed path is returned all the same, so the result need
    // not exist.
    if (!QDir(installed).exists() && QDir(built).exists())
        return built;
    return installed;
}

void Strobe::chooseScale()
{
    if (scaleBox().exec() != QMessageBox::Open)
        return;
    // A file that fails to load brings up its error and then the file dialog again; the loop ends
    // with a successful load or a cancelled dialog.
    for (;;) {
        const QString name = QFileDialog::getOpenFileName(
            window, QStringLiteral("choose a scale/temperament"), scaleFolder(),
            QStringLiteral("Scala files (*.scl)"), nullptr, QFileDialog::ReadOnly);
        if (name.isEmpty())
            return;
        const QString error = scale.load(name);
        if (error.isEmpty())
            return;
        MyMessageBox box(QMessageBox::Warning, QStringLiteral("scala file error"), error,
                         QMessageBox::NoButton, window);
        box.exec();
    }
}

void Strobe::setDesc(QString file, QString& description, QString details)
{
    // Empty details leave the previous ones in place, and this happens even when no file name is
    // given.
    if (!details.isEmpty()) {
        scaleDetails = details;
        showScaleDetails();
    }
    if (file.isEmpty()) {
        emit setScale(QVariant(QStringLiteral("choose a scale/temperament")), QVariant(QString()));
        return;
    }
    // Stored before the line breaks go in below, so the message box wraps the plain text itself.
    scaleInfo = description;
    if (scaleBoxMade)
        scaleBoxMade->setInformativeText(scaleInfo);

    // Short name: the path below the scale archive's "scl" folder, or failing that the
    // last components that fit in under 29 characters.
    QString name = file.left(file.size() - 4);
    // For example "lib/scl/a.scl" is cut to "lib/scl/a", the folder is found at 3 and the name
    // starts at 8: "a".
    const int scl = name.indexOf(QLatin1String("/scl/"));
    int start = scl >= 0 ? scl + 5 : 0;
    // Drops leading folders one at a time. A last component of 29 characters or more has no slash
    // left to cut at and stays whole.
    while (name.size() - start >= 29) {
        const int slash = name.indexOf(QLatin1Char('/'), start);
        if (slash < 0)
            break;
        start = slash + 1;
    }
    name = name.mid(start);

    // Break the description into about sqrt(L) / 3 lines at the spaces nearest to equal
    // chunks, never leaving a last line of under 6 characters.
    const int len = description.size();
    // 100 characters give 3 lines: with spaces at the targets, breaks fall at 34 and 68, and the
    // third target, 101, lies past 94 and ends the loop. Under 36 characters there is one line and
    // no break.
    int lines = std::max(1, int(std::floor(std::sqrt(double(len)) / 3.0)));
    int p = 0;
    while (lines != 0) {
        const int chunk = (len - p) / lines;
        const int target = p + std::max(chunk, 9) + 1;
        if (target > len - 6)
            break;
        const int after = description.indexOf(QLatin1Char(' '), target);
        const int before = description.lastIndexOf(QLatin1Char(' '), target);
        int at;
        if (after < 0 && before < 0)
            break;
        else if (after < 0)
            at = before;
        else if (before < 0)
            at = after;
        else
            at = (after - target <= target - before) ? after : before;
        // A space is replaced, not inserted, so the length and the positions worked out from it
        // stay valid. On a tie the later space is taken.
        description[at] = QLatin1Char('\n');
        p = at;
        --lines;
    }
    emit setScale(QVariant(name), QVariant(description));
    scaleText = name;
    if (scaleBoxMade)
        scaleBoxMade->setText(scaleText);
}

// Flips between tuning the bands to the notes of the scale table (flag on) and to their own ratios
// (flag off); the inharmonicity enters in the second case. baseRel is handed in and replaced by
// the result, so it carries over from one tuning to the next. As setFrequency() comes through
// here, a retune also shows the ratio labels.
void Strobe::map()
{
    const bool wasOn = canvas.map;
    canvas.map = !wasOn;
    const double rate = canvas.captureRate;
    if (!wasOn) {
        baseRel =
            Band::tuneToNotes(bands, frequency, scale.table, rate, canvas.playbackRate, minRel, baseRel);
    } else {
        baseRel =
            Band::tuneAll(bands, frequency, rate, canvas.playbackRate, minRel, baseRel, inharmonicity);
    }
    showRatioLabels();
}

void Strobe::retune()
{
    setFrequency(scaleFrequency);
}

int Strobe::pianoKey(double f, double concertHz)
{
    return PianoKeyboard::keyNear(f, concertHz);
}

void Strobe::setPiano(const PianoTargets& targets)
{
    piano = targets;
    retune();
}

void Strobe::setMeasuredB(double B)
{
    // Zero, negative, infinite and NaN values all end up as 0, which also forgets the key. Both
    // fields must be set before retune(), because setFrequency() compares the current key with
    // measuredKey.
    measuredB = B > 0.0 && std::isfinite(B) ? B : 0.0;
    measuredKey = measuredB > 0.0 ? key : 0;
    retune();
}

void Strobe::retro()
{
    showRatioLabels();
    // Uses the flag before it is flipped, so the canvas counts as opaque exactly while the new
    // mode is not retro.
    canvas.setAttribute(Qt::WA_OpaquePaintEvent, canvas.retro);
    canvas.retro = !canvas.retro;
}

// Steps Off, Pending, Continuous, Off. Left alone in Pending, the timer moves it to Once through
// singlePitch(), and a call from there also leads to Continuous.
void Strobe::detect()
{
    switch (autoMode) {
    case AutoMode::Off:
        autoMode = AutoMode::Pending;
        QTimer::singleShot(ModeStepMs, this, SLOT(singlePitch()));
        break;
    case AutoMode::Once:
    case AutoMode::Pending:
        autoMode = AutoMode::Continuous;
        break;
    case AutoMode::Continuous:
        autoMode = AutoMode::Off;
        break;
    default:
        qWarning() << "strange 'auto' value:" << int(autoMode);
    }
}

void Strobe::spectrum()
{
    switch (specMode) {
    case SpecMode::Off:
        specMode = SpecMode::Pending;
        specRef = 0;
        QTimer::singleShot(ModeStepMs, this, SLOT(singleSpec()));
        break;
    case SpecMode::Armed:
    case SpecMode::Pending:
        specMode = SpecMode::Continuous;
        break;
    case SpecMode::Continuous:
    case SpecMode::Held:
        specMode = SpecMode::Off;
        canvas.specPoints.clear();
        break;
    // Stopping a capture holds the points gathered so far; the next call goes from Held to Off and
    // clears them.
    case SpecMode::Capturing:
        specMode = SpecMode::Held;
        break;
    default:
        qWarning() << "strange 'spec' value:" << int(specMode);
    }
}

// With a band selected this removes it, otherwise it adds one with the current ratio.
void Strobe::addelTrack()
{
    showRatioLabels();
    const int i = canvas.selectedBand;
    if (i >= 0) {
        // The last remaining band is not removed; the call then just drops the selection.
        if (bands.size() >= 2 && i < bands.size()) {
            Band* b = bands[i];
            if (b->toneOn && --canvas.toneCount == 0)
                canvas.beepMode = false;
            // Worked out before the removal, while the index and the size still match.
            const bool edge = i == 0 || i == bands.size() - 1;
            bands.remove(i);
            delete b;
            if (i == 0)
                retune();
            if (edge)
                updateSpan();
        }
        canvas.selectedBand = -1;
        emit addel(QVariant(canvas.chars.glyph(SpecialChars::Add)));
        relayout();
        return;
    }

    const double r = Band::ratioOf(ratioNum, ratioDen);
    Band* b = new Band;
    b->num = ratioNum;
    b->den = ratioDen;
    if (bands.isEmpty()) {
        // The new band is its own reference.
        b->halfPeriod = 0.5;
        bands.append(b);
        updateSpan();
    } else {
        const double r0 = Band::ratioOf(bands[0]->num, bands[0]->den);
        int k = 0;
        // Finds the place before the first band with a larger ratio, so an equal one goes after
        // its twin: adding 2 to 1, 2, 3 gives k = 2.
        if (!(r0 > r)) {
            k = 1;
            while (k < bands.size() && !(Band::ratioOf(bands[k]->num, bands[k]->den) > r))
                ++k;
        }
        b->halfPeriod = 0.5 / (r / r0);
        const bool last = k == bands.size();
        bands.insert(k, b);
        if (last)
            updateSpan();
        // A new first band is the new reference and moves the lower end of the span, which the
        // check for the last place does not cover.
        if (k == 0) {
            retune();
            updateSpan();
            relayout();
            return;
        }
    }
    retune();
    relayout();
}

// Sets the ratio for the next added band and, if a band is selected, gives it to that band too.
// `nom` is stored as the denominator.
void Strobe::setRatio(int num, int nom)
{
    ratioNum = num;
    ratioDen = nom;
    showRatioLabels();
    const int i = canvas.selectedBand;
    if (i < 0 || i >= bands.size())
        return;
    bands[i]->num = num;
    bands[i]->den = nom;
    retune();
    if (i == 0 || i == bands.size() - 1)
        updateSpan();
}

// Takes effect at the next tick of the band timer, when updateBands() passes it to the judge.
void Strobe::setSlack(int n)
{
    slack = n;
}

void Strobe::setJust(int n)
{
    justTol = n;
}

void Strobe::pause()
{
    canvas.paused = !canvas.paused;
}

void Strobe::hertz()
{
    canvas.hertz = !canvas.hertz;
    showRatioLabels();
}

void Strobe::setSense(int n)
{
    static const double factors[] = {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0};
    if (n < -3 || n > 3)
        return;
    // Shifts -3..3 to the indices 0..6: -3 gives 0.1, 0 gives 1.0 and 3 gives 10. Other values
    // were turned away above and leave the setting alone.
    sense = factors[n + 3];
}

void Strobe::publishTuning()
{
    if (window)
        window->sharedBlock.publish(scale);
}

void Strobe::showRatioLabels()
{
    canvas.showMults = true;
    canvas.multTimer.start(LabelShowMs);
}

// Takes the ends of the list, not the smallest and largest ratio, so it depends on the order of
// the bands. If the last ratio is three times the first, span is 3 and the axis covers a factor of
// 14.52.
void Strobe::updateSpan()
{
    if (bands.isEmpty())
        return;
    // A lone band spans nothing, whatever its ratio.
    span = bands.size() == 1 ? 1.0
                             : Band::ratioOf(bands.last()->num, bands.last()->den)
            / Band::ratioOf(bands.first()->num, bands.first()->den);
    // The spectrum axis runs from 2.2 below the first band to 2.2 above the last.
    canvas.specWidth = fastLog2Q16(4.84 * span);
}

// Hands the window its present size, so that the layout is worked out again without an actual
// resize.
void Strobe::relayout()
{
    if (window)
        window->doResize(QRect(0, 0, window->width(), window->height()));
}
