#ifndef SHAREDBLOCK_H
#define SHAREDBLOCK_H

#include <QSharedMemory>
#include <QString>

#include "app/peerrecord.h"

class Scale;
class Strobe;

// The link between the strobes of one user that run at the same time: one 8-byte block
// of shared memory (layout in PeerRecord). The first strobe is the master (index 0) and
// publishes its tuning whenever its frequency is set; every strobe polls the block, comes
// to the front when another one starts, and a later strobe may follow the master.
// Every access to the block happens under its system lock.
class SharedBlock
{
public:
    enum class Start { Master, Other, Alone, Full };

    // The key is the user's login name followed by a fixed suffix, so the strobes of one
    // user meet and those of different users do not.
    explicit SharedBlock(const QString& key = defaultKey());
    ~SharedBlock();

    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    static QString defaultKey();
    static QString userName();
    static const char* keySuffix(); // 30 characters

    // Creates or joins the block and takes the next instance index. A block left behind
    // by a strobe that ended without detaching is cleared first, unless a live strobe
    // still holds it. Full: 255 strobes have started since the block was created.
    Start attach();
    // As attach(), ending the process at once with exit code 0 when the block is full.
    void attachOrExit();

    // The master's publication of its tuning (nothing for the others).
    void publish(const Scale& scale);
    // The poll: raises the window when another strobe has started, and makes a following
    // strobe take over the master's changes.
    void checkRaise(Strobe& strobe);
    // Starts following the master from its present tuning, or stops following.
    void enslave();

    int instanceIndex() const { return index; }
    bool isFollowing() const { return index != 0 && last.following(); }
    // False when the block could not be had at all: the strobe then runs on its own.
    bool isLinked() const { return linked; }
    const PeerRecord& lastRecord() const { return last; }
    QSharedMemory& memory() { return shm; }

    static PeerTuning tuningOf(const Scale& scale);

private:
    PeerRecord read();

    QSharedMemory shm;
    int index = 0;   // 0 for the master, else the counter value this strobe wrote
    PeerRecord last; // as last published (master) or last followed (other)
    bool linked = false;
};

#endif
