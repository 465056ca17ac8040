/*
 * Measures the held note on a timer while the window is shown, keeps chosen measurements as
 * samples in a piano's profile, and computes a stretch curve from them. The profile is written to
 * its file after each edit made here. The curve's 88 targets are kept in arrays, which
 * tuneToCurve() hands to the strobe while its box is ticked. The audio pipeline holds a plain
 * pointer to this window's meter, so the meter is attached on show and must be detached on hide
 * and before destruction.
 */
#include "app/pianowindow.h"

#include "app/curveplot.h"
#include "app/partialplot.h"
#include "audio/audioin.h"
#include "scale/inharmonicitymodel.h"
#include "scale/pianokeyboard.h"
#include "scale/scalareader.h"
#include "scale/stretchcurve.h"
#include "scale/stretchstyle.h"
#include "strobe/strobe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

// What the window measured, sampled and opened, for a tuner's bug report and for the
// tests that drive the real program: QT_LOGGING_RULES="vorabell.piano.info=true".
Q_LOGGING_CATEGORY(pianoLog, "vorabell.piano", QtWarningMsg)

namespace {

// These texts are both what the boxes show and what styleChosen() passes to StretchStyle::parse(),
// so an entry must be in the form that parser reads.
const char* const intervalTexts[] = {"2:1", "4:2", "6:3", "8:4", "4:1", "3:1"};

// B must be above zero, as its logarithm is taken: 0.00042 has the logarithm -3.38, rounded down
// to -4, and shows as 4.20 times ten to the -4. The result holds markup, so it belongs in a rich
// text label.
QString bText(double B)
{
    const int exponent = int(std::floor(std::log10(B)));
    const double mantissa = B / std::pow(10.0, exponent);
    return QStringLiteral("%1\u00d710<sup>%2</sup>").arg(mantissa, 0, 'f', 2).arg(exponent);
}

// The sign is written apart from the digits to get a true minus sign: -3.24 shows as a minus and
// 3.2. Zero carries a plus.
QString centsText(double c)
{
    return (c < 0 ? QStringLiteral("\u2212") : QStringLiteral("+"))
        + QString::number(std::fabs(c), 'f', 1) + QStringLiteral("\u00a2");
}

QLabel* stepLabel(const QString& text, QWidget* parent)
{
    QLabel* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

// The widgets are built before a profile is loaded, because showing a profile fills them. The
// timer is only set up here; showEvent() starts it.
PianoWindow::PianoWindow(AudioIn& in, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , input(in)
{
    setWindowTitle(tr("vorabell: piano"));
    build();
    timer.setInterval(MeasureMs);
    connect(&timer, &QTimer::timeout, this, &PianoWindow::measureNow);

    QSettings settings;
    const QString last = settings.value(QStringLiteral("piano/profile")).toString();
    // A path that was never stored, a file that is gone and a file that does not load all lead to
    // a new profile. When openProfileFile() succeeds it has already taken the profile over, so
    // nothing more is done.
    if (last.isEmpty() || !QFileInfo::exists(last) || !openProfileFile(last))
        newProfile();
}

// The meter is detached first, since the pipeline would otherwise keep a pointer into a destroyed
// window. The strobe outlives the window too, so targets or a measured B still in force are
// replaced; with neither in force it is left alone.
PianoWindow::~PianoWindow()
{
    attachMeter(false);
    Strobe& strobe = input.strobe;
    if (strobe.piano.on || strobe.inharmonicity > 0.0) {
        Strobe::PianoTargets off;
        strobe.setPiano(off);
        strobe.setMeasuredB(0.0);
    }
}

// Only names the folder; newProfile() creates it before the first file is written there.
QString PianoWindow::profileFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/pianos");
}

void PianoWindow::build()
{
    QVBoxLayout* page = new QVBoxLayout(this);

    QHBoxLayout* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Piano:"), this));
    nameEdit = new QLineEdit(this);
    nameEdit->setToolTip(tr("the name of this piano, saved with its profile"));
    // editingFinished also comes when the field merely loses the focus, so the name is compared
    // first to avoid writing the file for nothing.
    connect(nameEdit, &QLineEdit::editingFinished, this, [this] {
        if (nameEdit->text() != piano.name) {
            piano.name = nameEdit->text();
            save();
        }
    });
    top->addWidget(nameEdit, 1);
    const std::pair<QString, void (PianoWindow::*)()> buttons[] = {
        {tr("New"), &PianoWindow::newProfile},
        {tr("Open\u2026"), &PianoWindow::openProfile},
        {tr("Save as\u2026"), &PianoWindow::saveAs},
        {tr("Export Scala\u2026"), &PianoWindow::exportScala},
    };
    for (const auto& b : buttons) {
        QPushButton* button = new QPushButton(b.first, this);
        connect(button, &QPushButton::clicked, this, b.second);
        top->addWidget(button);
    }
    page->addLayout(top);

    page->addWidget(stepLabel(tr("1. Play a note and hold it"), this));
    liveLabel = new QLabel(this);
    liveLabel->setTextFormat(Qt::RichText);
    QFont big = liveLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    liveLabel->setFont(big);
    page->addWidget(liveLabel);
    partialPlot = new PartialPlot(this);
    page->addWidget(partialPlot, 1);

    QHBoxLayout* sampleRow = new QHBoxLayout;
    sampleRow->addWidget(stepLabel(tr("2. Sample it"), this));
    sampleButton = new QPushButton(tr("Sample this note"), this);
    sampleButton->setToolTip(tr("keep this note's B in the piano's profile (Return)"));
    // The shortcut acts through the button, so Return does nothing while measureNow() has the
    // button disabled for want of a fit.
    sampleButton->setShortcut(Qt::Key_Return);
    connect(sampleButton, &QPushButton::clicked, this, &PianoWindow::sampleNote);
    sampleRow->addWidget(sampleButton);
    QPushButton* removeButton = new QPushButton(tr("Remove"), this);
    removeButton->setToolTip(tr("remove the selected sample"));
    connect(removeButton, &QPushButton::clicked, this, &PianoWindow::removeSample);
    sampleRow->addWidget(removeButton);
    sampleRow->addStretch(1);
    page->addLayout(sampleRow);
    // The five columns match, in number and order, the cells that showProfile() writes.
    table = new QTableWidget(0, 5, this);
    table->setHorizontalHeaderLabels(
        {tr("note"), tr("f1 (Hz)"), tr("B"), tr("partials"), tr("fit (\u00a2)")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setMinimumHeight(90);
    page->addWidget(table, 1);

    page->addWidget(stepLabel(tr("3. Choose how the octaves are stretched"), this));
    QGridLayout* style = new QGridLayout;
    for (int r = 0; r < StretchStyle::regions; ++r) {
        const StretchStyle::Region region = StretchStyle::Region(r);
        style->addWidget(new QLabel(StretchStyle::regionName(region), this), 0, r, Qt::AlignHCenter);
        QComboBox* box = new QComboBox(this);
        for (const char* t : intervalTexts)
            box->addItem(QString::fromLatin1(t));
        box->setToolTip(
            tr("%1 (%2 to %3): the interval made beatless against the key towards the middle")
                .arg(StretchStyle::regionName(region),
                     PianoKeyboard::name(StretchStyle::firstKey(region)),
                     PianoKeyboard::name(StretchStyle::lastKey(region))));
        // activated comes only from the user's choice, not from setCurrentText(), so showProfile()
        // can set the boxes without styleChosen() saving the profile again.
        connect(box, QOverload<int>::of(&QComboBox::activated), this, &PianoWindow::styleChosen);
        style->addWidget(box, 1, r);
        regionBoxes[size_t(r)] = box;
    }
    page->addLayout(style);
    curvePlot = new CurvePlot(this);
    page->addWidget(curvePlot, 1);

    page->addWidget(stepLabel(tr("4. Tune key by key"), this));
    tuneBox = new QCheckBox(tr("tune to this piano's curve"), this);
    tuneBox->setToolTip(
        tr("each note's target is its key on the curve, its bands on the stretched partials"));
    connect(tuneBox, &QCheckBox::toggled, this, &PianoWindow::tuneToCurve);
    page->addWidget(tuneBox);
    stretchBox = new QCheckBox(tr("without the curve, put the bands on the partials measured"), this);
    // No signal is connected: measureNow() reads the box at each tick, so ticking it takes effect
    // with the next good measurement of the selected key.
    stretchBox->setChecked(true);
    page->addWidget(stretchBox);
    keyLabel = new QLabel(this);
    keyLabel->setTextFormat(Qt::RichText);
    keyLabel->setFont(big);
    page->addWidget(keyLabel);
    statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);
    page->addWidget(statusLabel);
    // Tall enough for the plots to be read and a few samples to show, in lines of text so
    // that it holds at any scale; a small screen gets what it has (the layout's minimum
    // still wins).
    QSize want = sizeHint().expandedTo(QSize(0, 48 * fontMetrics().height()));
    if (const QScreen* s = screen())
        want = want.boundedTo(s->availableSize() - QSize(0, 2 * fontMetrics().height()));
    resize(want);
}

void PianoWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    attachMeter(true);
    timer.start();
}

// The timer stops together with the meter: a tick while hidden could attach the meter again if the
// capture rate had changed.
void PianoWindow::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    timer.stop();
    attachMeter(false);
}

// Detaching clears the pipeline's pointer only if it is this window's meter, so a meter set by
// someone else stays. Attaching sets the meter up only when the rates differ; if that fails, the
// pipeline is left with no meter rather than one at the wrong rate.
void PianoWindow::attachMeter(bool on)
{
    AnalysisPipeline& pipeline = input.pipeline;
    if (!on) {
        if (pipeline.meter == &meter)
            pipeline.meter = nullptr;
        return;
    }
    if (meter.rate() != pipeline.rate() && !meter.setup(pipeline.rate())) {
        pipeline.meter = nullptr;
        return;
    }
    pipeline.meter = &meter;
}

// A profile whose concert pitch is zero or negative counts as 440 Hz. Both the naming of measured
// keys and the strobe's targets go through here, so they agree.
double PianoWindow::concertHz() const
{
    return piano.concertHz > 0.0 ? piano.concertHz : 440.0;
}

// One tick: measure, find the piano key, show the result, pass B to the strobe if wanted, then
// refresh the key line. fit and fitKey stay as members because sampleNote() keeps what the last
// tick found.
void PianoWindow::measureNow()
{
    // A new capture device may run at another rate: the meter follows it.
    if (meter.rate() != input.pipeline.rate())
        attachMeter(true);
    Strobe& strobe = input.strobe;
    const double hint = strobe.frequency;
    const InharmonicityMeter::Outcome outcome = meter.measure(hint, fit);
    // Key 0 means no piano key. A note measured well but lying off the keyboard also ends up as 0
    // and is reported as out of range. fit.ok is then cleared, so the plot, the sample button and
    // sampleNote() treat it as no measurement.
    fitKey = outcome == InharmonicityMeter::Measured ? Strobe::pianoKey(fit.f1Hz, concertHz()) : 0;
    if (fitKey == 0) {
        fit.ok = false;
        const QString why = outcome == InharmonicityMeter::Measured
            ? QString::fromLatin1(InharmonicityMeter::reason(InharmonicityMeter::OutOfRange))
            : QString::fromLatin1(InharmonicityMeter::reason(outcome));
        // The reason is escaped because the label reads its text as HTML.
        liveLabel->setText(
            tr("<span style='color:#8a8a8a'>listening: %1</span>").arg(why.toHtmlEscaped()));
    } else {
        liveLabel->setText(
            tr("<b>%1</b> &nbsp; B %2 &nbsp; <small>f1 %3 Hz, %4 partials, fit %5\u00a2</small>")
                .arg(PianoKeyboard::name(fitKey), bText(fit.B))
                .arg(fit.f1Hz, 0, 'f', 2)
                .arg(fit.count)
                .arg(fit.residualCents, 0, 'f', 2));
    }
    partialPlot->setFit(fit);
    sampleButton->setEnabled(fit.ok);
    // The bands of the note being tuned follow its measured partials; a change under 2 %
    // is the measurement's own wobble and would only retune the bands for nothing.
    if (!strobe.piano.on && stretchBox->isChecked() && fit.ok && fitKey == strobe.key
        && std::fabs(fit.B - strobe.inharmonicity) > 0.02 * fit.B)
        strobe.setMeasuredB(fit.B);
    // Runs at each tick even without a fit, because the strobe's selected note can change outside
    // this window.
    showKey();
}

// Returns whether the sample entered the profile, not whether the file was written: a failed save
// still gives true. False means there was no usable fit or the profile refused the sample.
bool PianoWindow::sampleNote()
{
    if (!fit.ok || fitKey == 0)
        return false;
    PianoSample s;
    s.key = fitKey;
    s.f1Hz = fit.f1Hz;
    s.B = fit.B;
    s.residualCents = fit.residualCents;
    s.partials = fit.count;
    s.sampled = QDateTime::currentDateTimeUtc();
    bool replaced = false;
    if (!piano.addSample(s, &replaced))
        return false;
    const bool saved = save();
    showProfile();
    qCInfo(pianoLog, "sampled %s: f1 %.3f Hz, B %.4g, %d partials, into %s",
           qUtf8Printable(PianoKeyboard::name(s.key)), s.f1Hz, s.B, s.partials, qUtf8Printable(path));
    // The message that the file was not written stays up: the sample is only in memory.
    if (!saved)
        return true;
    say(replaced ? tr("%1 sampled again: the new measurement replaces the old one")
                       .arg(PianoKeyboard::name(s.key))
                 : tr("%1 sampled").arg(PianoKeyboard::name(s.key)));
    return true;
}

// The table row serves directly as the index into the samples. This holds because showProfile()
// fills the rows in sample order; sorting the table would remove the wrong sample. With no row
// selected currentRow() is -1 and nothing happens.
void PianoWindow::removeSample()
{
    const int row = table->currentRow();
    if (row < 0 || row >= piano.samples.size())
        return;
    piano.samples.removeAt(row);
    save();
    showProfile();
}

void PianoWindow::newProfile()
{
    PianoProfile fresh;
    fresh.name = tr("piano of %1").arg(QDate::currentDate().toString(Qt::ISODate));
    // The scale's reference frequency is taken as concert pitch only when the reference is note 9
    // of octave 4; for another reference note the factor would be the pitch of that note, so 440
    // is used.
    fresh.concertHz = input.strobe.scale.refNote == 9 && input.strobe.scale.refOctave == 4
        ? input.strobe.scale.refNode.factor
        : 440.0;
    fresh.style = StretchStyle::standard().text();
    piano = fresh;
    QDir().mkpath(profileFolder());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    path = profileFolder() + QStringLiteral("/piano-%1.json").arg(stamp);
    // The stamp counts whole seconds, so a second piano made within the same second gets -2, the
    // next -3, and an existing file is not overwritten.
    for (int i = 2; QFileInfo::exists(path); ++i)
        path = profileFolder() + QStringLiteral("/piano-%1-%2.json").arg(stamp).arg(i);
    const bool saved = save();
    showProfile();
    qCInfo(pianoLog, "new piano %s", qUtf8Printable(path));
    if (saved)
        say(tr("a new piano: play a note, hold it and sample it; sample at least one note per octave"));
}

// The file is loaded into a local profile, so a failed load leaves the current piano and its path
// as they were. The path is stored in the settings for the constructor to reopen at the next
// start.
bool PianoWindow::openProfileFile(const QString& file)
{
    PianoProfile loaded;
    const QString error = loaded.load(file);
    if (!error.isEmpty()) {
        say(tr("%1 was not opened: %2").arg(QFileInfo(file).fileName(), error), true);
        return false;
    }
    piano = loaded;
    path = file;
    QSettings().setValue(QStringLiteral("piano/profile"), path);
    showProfile();
    qCInfo(pianoLog, "opened %s with %d samples", qUtf8Printable(path), int(piano.samples.size()));
    say(tr("opened %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

void PianoWindow::openProfile()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Open a piano"), profileFolder(),
                                                      tr("Piano profiles (*.json)"));
    if (!file.isEmpty())
        openProfileFile(file);
}

void PianoWindow::saveAs()
{
    const QString file =
        QFileDialog::getSaveFileName(this, tr("Save the piano as"), path, tr("Piano profiles (*.json)"));
    if (file.isEmpty())
        return;
    // The path changes only after the new file has been written. From then on every save() goes to
    // the new file, and the old one keeps its last state; after a failure the piano stays with its
    // old file.
    const QString error = piano.save(file);
    if (!error.isEmpty()) {
        say(tr("not saved: %1").arg(error), true);
        return;
    }
    path = file;
    QSettings().setValue(QStringLiteral("piano/profile"), path);
    say(tr("saved as %1").arg(QDir::toNativeSeparators(path)));
}

void PianoWindow::exportScala()
{
    QString base = QFileDialog::getSaveFileName(this, tr("Export the curve as a Scala scale"),
                                                QFileInfo(path).path() + QLatin1Char('/') + piano.name,
                                                tr("Scala scales (*.scl)"));
    if (base.isEmpty())
        return;
    // The export takes a base name for two files, so an ending chosen in the dialog comes off
    // first: upright.SCL becomes upright, which gives upright.scl and upright.kbm.
    if (base.endsWith(QLatin1String(".scl"), Qt::CaseInsensitive))
        base.chop(4);
    const StretchCurve curve = currentCurve();
    const QString error = curve.exportScala(base, piano.name);
    say(error.isEmpty() ? tr("exported %1.scl and %1.kbm").arg(QDir::toNativeSeparators(base))
                        : tr("not exported: %1").arg(error),
        !error.isEmpty());
}

// A failure is both shown and logged as a warning, which the log category lets through by default,
// unlike its info messages. The settings are touched only on success, so the next start is not
// pointed at a file that was never written.
bool PianoWindow::save()
{
    const QString error = piano.save(path);
    if (!error.isEmpty()) {
        const QString message =
            tr("the piano could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), error);
        qCWarning(pianoLog, "%s", qUtf8Printable(message));
        say(message, true);
        return false;
    }
    QSettings().setValue(QStringLiteral("piano/profile"), path);
    return true;
}

// Brings the name, table, boxes and curve in line with the profile; it must be called after the
// samples or the whole profile change. Setting the name by code does not emit editingFinished, so
// nothing is saved from here.
void PianoWindow::showProfile()
{
    nameEdit->setText(piano.name);
    table->setRowCount(piano.samples.size());
    for (int row = 0; row < piano.samples.size(); ++row) {
        const PianoSample& s = piano.samples[row];
        const QString cells[] = {PianoKeyboard::name(s.key), QString::number(s.f1Hz, 'f', 2),
                                 QString::number(s.B, 'e', 2), QString::number(s.partials),
                                 QString::number(s.residualCents, 'f', 2)};
        // The table owns its items and deletes the one that was in the cell before, so refilling
        // it leaks nothing.
        for (int c = 0; c < 5; ++c)
            table->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // Starting from the standard style means a profile with no style text simply keeps it, without
    // a message.
    StretchStyle style = StretchStyle::standard();
    QString error;
    if (!piano.style.isEmpty() && !StretchStyle::parse(piano.style, style, error))
        say(tr("the profile's style was not understood (%1): the standard style is used").arg(error),
            true);
    for (int r = 0; r < StretchStyle::regions; ++r)
        regionBoxes[size_t(r)]->setCurrentText(style.intervals[size_t(r)].text());
    rebuildCurve();
}

// Reads all the boxes, not just the one changed, and joins them with commas as in 4:2,6:3 to form
// the text the profile stores. If that text does not parse, the profile, its file and the curve
// stay unchanged.
void PianoWindow::styleChosen()
{
    StretchStyle style;
    QStringList parts;
    for (QComboBox* box : regionBoxes)
        parts << box->currentText();
    QString error;
    if (!StretchStyle::parse(parts.join(QLatin1Char(',')), style, error)) {
        say(error, true);
        return;
    }
    piano.style = style.text();
    save();
    rebuildCurve();
}

// The piano's curve in the temperament of the scale in use, computed as the command line
// computes it from the same profile; a scale that gives no temperament (not twelve notes to
// the octave) leaves the curve in equal temperament, and the window says so.
StretchCurve PianoWindow::currentCurve()
{
    StretchCurve::Temperament temperament;
    QString why;
    if (!piano.temperament(temperament, why)) {
        temperament = StretchCurve::equalTemperament();
        say(tr("the curve is in equal temperament: %1").arg(why));
    }
    return piano.curve(temperament);
}

// The curve from the samples, the style and the temperament in use, and (when the tuner
// tunes to it) handed to the strobe.
void PianoWindow::rebuildCurve()
{
    QVector<int> keys;
    for (const PianoSample& s : qAsConst(piano.samples))
        keys.append(s.key);
    // Set before currentCurve(), which asks the profile for the temperament.
    piano.scaleFile = input.strobe.scale.fileName;
    const StretchCurve curve = currentCurve();
    // offsets counts from 0, so key 1 is at index 0, while the target, B and partial arrays are
    // indexed by the key number itself. Mixing the two shifts the curve by one key.
    offsets.resize(88);
    for (int k = 1; k <= 88; ++k) {
        const StretchCurve::Key& key = curve.at(k);
        offsets[k - 1] = key.offsetCents;
        targetHz[size_t(k)] = key.targetHz;
        keyB[size_t(k)] = key.B;
        keyPartial[size_t(k)] = key.partial;
    }
    curvePlot->setCurve(offsets, keys);
    // The arrays must be filled by now, as tuneToCurve() copies from them. It also ends with
    // showKey(), hence the else.
    if (tuneBox->isChecked())
        tuneToCurve(true);
    showKey();
}

// Called by the tick box and by rebuildCurve() whenever the curve changes while the box is ticked.
// The full set of targets goes along even when switching off; the on flag tells the strobe which
// case it is.
void PianoWindow::tuneToCurve(bool on)
{
    Strobe::PianoTargets targets;
    targets.on = on;
    targets.concertHz = concertHz();
    for (int k = 1; k <= 88; ++k) {
        targets.hz[k] = targetHz[size_t(k)];
        targets.B[k] = keyB[size_t(k)];
        targets.partial[k] = keyPartial[size_t(k)];
    }
    input.strobe.setPiano(targets);
    showKey();
}

// Shows the strobe's own state, so what is read here is what is being tuned. Key 0 returns early
// because the lookups below need a key from 1 to 88.
void PianoWindow::showKey()
{
    const Strobe& strobe = input.strobe;
    const int key = strobe.key;
    curvePlot->setCurrentKey(key);
    if (key == 0) {
        keyLabel->setText(tr("the note selected is not on a piano"));
        return;
    }
    QString text = tr("<b>%1</b> &nbsp; target %2 Hz")
                       .arg(PianoKeyboard::name(key))
                       .arg(strobe.frequency, 0, 'f', 2);
    if (strobe.piano.on)
        text += tr(" (%1 from equal) &nbsp; watch partial <b>%2</b>")
                    .arg(centsText(offsets.value(key - 1)))
                    .arg(keyPartial[size_t(key)]);
    // Applies with or without the curve: a B above zero is shown whether it came from the curve or
    // from a measurement.
    if (strobe.inharmonicity > 0.0)
        text += tr("<br><small>bands on the stretched partials, B %1</small>")
                    .arg(bText(strobe.inharmonicity));
    keyLabel->setText(text);
}

// Each message replaces the one before, so in a chain of calls the last one stays visible. A plain
// message sets an empty style sheet to clear the red of an earlier error.
void PianoWindow::say(const QString& message, bool error)
{
    statusLabel->setStyleSheet(error ? QStringLiteral("color: #ff8080") : QString());
    statusLabel->setText(message);
}

QString PianoWindow::status() const
{
    return statusLabel->text();
}
