#pragma once

// The back-off of the message socket's reconnects.

// The wait before the next reconnect, in seconds: index 0 to 5 (clamped) picks 1, 2, 4, 8, 16, 30.
int wsReconnectDelaySeconds(int index);

// The index after a reconnect has been armed: clamped to 0..5, plus one, at most 5. So a negative
// index gives 1 and 5 stays 5.
int wsNextRetryCount(int index);
