#include "app/sharedblock.h"

#include "app/mywindow.h"
#include "scale/scale.h"
#include "strobe/strobe.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <QtDebug>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

SharedBlock::SharedBlock(const QString& key)
{
    shm.setKey(key);
}

SharedBlock::~SharedBlock()
{
    if (shm.isAttached())
        shm.detach();
}

const char* SharedBlock::keySuffix()
{
    return "-vorabell-strobe-instance-link";
}

QString SharedBlock::userName()
{
    QString name = QFileInfo(QDir::homePath()).fileName();
    if (name.isEmpty()) {
        // A home of "/" (or none) names nobody; $USER is often unset in services and
        // containers, so ask the password database.
        if (const passwd* pw = getpwuid(geteuid()))
            name = QString::fromLocal8Bit(pw->pw_name);
    }
    if (name.isEmpty())
        name = QString::number(geteuid());
    return name;
}

QString SharedBlock::defaultKey()
{
    return userName() + QLatin1String(keySuffix());
}

SharedBlock::Start SharedBlock::attach()
{
    bool created = shm.create(PeerRecord::size, QSharedMemory::ReadWrite);
    if (!created) {
        // The last detach of a block that no process holds removes it; a live strobe's
        // block stays, and the second create fails as it should.
        if (shm.attach(QSharedMemory::ReadWrite))
            shm.detach();
        created = shm.create(PeerRecord::size, QSharedMemory::ReadWrite);
    }
    Start start = Start::Master;
    if (created) {
        // create() attaches, and a new segment comes zero-filled: counter 0, no tuning.
        linked = true;
    } else if (shm.attach(QSharedMemory::ReadWrite)) {
        linked = true;
        if (!shm.lock())
            qFatal("cannot lock shared memory");
        auto* b = static_cast<uchar*>(shm.data());
        const int c = b[0];
        if (c == 255) {
            shm.unlock();
            return Start::Full;
        }
        b[0] = uchar(c + 1);
        index = c + 1;
        shm.unlock();
        start = Start::Other;
    } else {
        qWarning() << "shared memory" << shm.key()
                   << "not available, running alone:" << shm.errorString();
        start = Start::Alone;
    }
    last = PeerRecord();
    last.counter = quint8(index);
    return start;
}

void SharedBlock::attachOrExit()
{
    if (attach() == Start::Full)
        std::exit(0);
}

PeerTuning SharedBlock::tuningOf(const Scale& scale)
{
    PeerTuning t;
    t.note = scale.note;
    t.octave = scale.octave;
    t.trans = scale.trans;
    t.cents = scale.cents;
    t.concert = scale.refLink->factor;
    t.count = scale.pitches.size();
    return t;
}

PeerRecord SharedBlock::read()
{
    if (!shm.lock())
        qFatal("cannot lock shared memory!");
    const PeerRecord rec = PeerRecord::fromBytes(static_cast<const uchar*>(shm.constData()));
    shm.unlock();
    return rec;
}

void SharedBlock::publish(const Scale& scale)
{
    if (index != 0)
        return;
    last.setTuning(tuningOf(scale));
    if (!linked)
        return;
    if (!shm.lock())
        qFatal("cannot lock shared memory!");
    if (!shm.data())
        qFatal("shared memory is not attached!");
    // Byte 0 belongs to the strobes that start: a strobe started since our last poll has
    // counted itself there, and writing our old count back would hand its index out again.
    last.tuningToBytes(static_cast<uchar*>(shm.data()));
    shm.unlock();
}

void SharedBlock::checkRaise(Strobe& strobe)
{
    if (!linked)
        return;
    const PeerRecord rec = read();
    if (rec.counter != last.counter) {
        last.counter = rec.counter;
        if (strobe.window) {
            strobe.window->activateWindow();
            strobe.window->raise();
        }
    } else if (rec.sameTuning(last)) {
        return;
    }
    if (!isFollowing())
        return;

    Scale& scale = strobe.scale;
    const PeerFollow f = last.follow(rec, tuningOf(scale));
    if (f.noteChanged)
        scale.setNote(f.note);
    emit strobe.setPitch(QVariant(scale.note), QVariant(f.octave));
    if (f.centsChanged)
        emit strobe.addCents(QVariant(f.centsDelta));
    if (f.concertChanged)
        emit strobe.newConcert(QVariant(f.concert));
    if (f.transChanged) {
        scale.trans = f.trans;
        emit strobe.newTrans(QVariant(f.trans));
    }
    last = rec;
    scale.setFreq();
}

void SharedBlock::enslave()
{
    if (index == 0)
        return;
    if (!last.following()) {
        if (!shm.lock())
            qFatal("cannot lock shared memory");
        last = PeerRecord::fromBytes(static_cast<const uchar*>(shm.constData()));
        shm.unlock();
    } else {
        last.concert = 0;
    }
}
