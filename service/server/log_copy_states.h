#pragma once

// The states of the copier that keeps the data file's log bounded (Database::checkpointLoop), and
// what moves between them, in one place. The loop does the work (copies, starts over, waits); this
// says which state it is in, what each state asks of the writers and readers, and where each outcome
// leads. Pure, so its table is tested as a table.
//
//   state \ event | past bound    | started over | not copied whole | not started over | stalled
//   following     | bringingBack  | following    | following        | following        | following
//   bringingBack  | bringingBack  | following    | holdingReads     | holdingReads     | bringingBack
//   holdingReads  | holdingReads  | following    | outsideReader    | outsideReader    | bringingBack
//   outsideReader | outsideReader | following    | outsideReader    | holdingReads     | outsideReader
//
// - following: the log is short. It is copied every 32 commits or 1,000 pages (never waiting for
//   anyone), and once the writer is quiet a long log file is copied whole and cut to nothing.
// - bringingBack: a commit left the log at its bound. Bulk writes (imports' batches) wait before
//   they queue; once the one under way has ended, the log is copied whole and started over in the
//   writer's turn, waiting a moment for readers still reading its end.
// - holdingReads: that failed, and a read of the service may be what kept it. New reads of the
//   service wait before their first statement; reads under way go on to their end, never cut
//   short. Once none is left, the log is copied whole and started over, new reads still waiting
//   (none can keep it again); then they go on. The wait of a new read is bounded by the longest
//   read under way; should none of them end for a while (one waits for another request, whose own
//   reads wait), the reads are let go and held again a while later.
// - outsideReader: that failed with no read of the service under way: a reader of another process
//   holds the log. Said once in the log. Reads go on; bulk writes wait for it, tried again from
//   20 ms on, less often the longer it lasts. Once the copy reaches the end again but the log
//   still does not start over, reads of the service may be what keeps it now: they are held again.
class LogCopyStates {
public:
    enum class State { following, bringingBack, holdingReads, outsideReader };
    enum class Event {
        // A commit left the log at its bound or longer.
        logPastBound,
        // The log was copied whole and started over.
        startedOver,
        // The copy stopped before the log's end: a reader holds an older state of the file.
        notCopiedWhole,
        // The copy reached the end, but the log did not start over: a reader still reads its end.
        notStartedOver,
        // Reads were held, but for a while none of those under way ended: one of them waits for
        // something that waits for reads (or reads on and on). They are let go, and tried again
        // later.
        heldReadsStalled,
    };

    State state() const { return state_; }
    // Bulk writes wait before they queue.
    bool bulkWritesWait() const { return state_ != State::following; }
    // New reads of the service wait before their first statement.
    bool readsWait() const { return state_ == State::holdingReads; }
    // The loop copies the log whole and tries to start it over (in the other states it only copies
    // as commits come, or waits).
    bool bringsBack() const { return state_ != State::following; }

    // What the service's log is to say of a move: a reader of another process keeps the log (once
    // while it does), and the log started over after that was said.
    enum class Told { nothing, anotherReaderKeeps, startedOverAfterIt };

    // Moves on with what happened.
    Told on(Event event);

private:
    State state_ = State::following;
    // The other reader was told of, and the log has not started over since.
    bool toldOfAnotherReader_ = false;
};
