#include "service/server/log_copy_states.h"

LogCopyStates::Told LogCopyStates::on(Event event) {
    switch (event) {
        case Event::logPastBound:
            if (state_ == State::following) state_ = State::bringingBack;
            break;
        case Event::startedOver:
            state_ = State::following;
            break;
        case Event::notCopiedWhole:
        case Event::notStartedOver:
            switch (state_) {
                case State::following:
                    break;
                case State::bringingBack:
                    state_ = State::holdingReads;
                    break;
                case State::holdingReads:
                    // No read of the service was under way.
                    state_ = State::outsideReader;
                    break;
                case State::outsideReader:
                    // The other reader let go of its older state: what still reads the end may be
                    // the service's own reads, begun meanwhile.
                    if (event == Event::notStartedOver) state_ = State::holdingReads;
                    break;
            }
            break;
        case Event::heldReadsStalled:
            if (state_ == State::holdingReads) state_ = State::bringingBack;
            break;
    }
    if (state_ == State::outsideReader && !toldOfAnotherReader_) {
        toldOfAnotherReader_ = true;
        return Told::anotherReaderKeeps;
    }
    if (state_ == State::following && toldOfAnotherReader_) {
        toldOfAnotherReader_ = false;
        return Told::startedOverAfterIt;
    }
    return Told::nothing;
}
