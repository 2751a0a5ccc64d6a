// The records that the batch, item link creation and the error prompt exchange.
#pragma once

// Answer of item link creation and of the error prompt; 3, 4 and 5 are the
// message box's own codes for Abort, Retry and Ignore.
enum ItemOutcome {
    OutcomeDone = 0,
    OutcomeAbort = 3,
    OutcomeRetry = 4,
    OutcomeSkip = 5,
};

// The answer the error prompt gives without asking.
enum PromptMode {
    PromptAsk = 0,
    PromptAbortAll = 3,
    PromptIgnoreAll = 5,
};

struct JobState {
    int handledCount;          // links of the current item that reached a final outcome
    int doneThreshold;         // links of the current item a previous process already handled
    unsigned int lastError;    // error code of the latest attempt, 0 for success
    PromptMode promptMode;
};
