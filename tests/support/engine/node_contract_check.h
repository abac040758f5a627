#pragma once

#include "tests/support/engine/node_contract_case.h"

#include <string>

namespace tolvin::test
{
/** Checks what every node type must do, on one node in two formats (48000 Hz
    with blocks of up to 64 samples, then 44100 Hz with blocks of up to 512,
    prepared again between them), processed on a processing thread of its
    own as an engine processes it, with parameter changes, bypass toggles and
    resets made inside the counted blocks. One node of the type processes a
    block first, uncounted, so that one-time static initialisation is not the
    node's. Returns empty when the contract holds, else the failed check, what
    went wrong and where ("realtime call: operator new in block 3 at 48000 Hz
    (first blocks)"):
    - "creation": a node made from the case's tree (for most cases a tree
      holding only "nodeType");
    - "unwritten output": every audio output fully written or marked silent;
    - "shared zeros": the shared silent buffer left zero;
    - "realtime call": from the first block on, no allocation, free, lock,
      wait, file or socket access, mapping, sleep, yield, poll, thread,
      standard I/O or throw, whatever the lengths (the longest, 1, 0,
      primes), the bypass, resets and the parameters hold;
    - "empty block": a 0-sample block writes and changes nothing (the next
      block matches a twin that skipped it);
    - "not finite": outputs finite while every "NumberParameter" is set to
      +1e30 and -1e30 and every parameter to each exposed value or choice,
      two blocks each; and finite and below 1e4 in magnitude through 1 s of
      noise after a NaN block, a +Inf and a -Inf block on every input and 1 s
      of silence;
    - "bypassed output": while bypassed, the main output equals the main
      input delayed by the reported latency (or the case's zeros or silence)
      and every "gainOut" holds exactly 1.0;
    - "finished state": getFinishedState answers finished, stillSounding or
      cannotTell, and a node that answers finished marks its outputs silent
      or writes zeros in that block and the next one;
    - "events output": after the rig cleared the output events before the
      block, as a graph's owner does, every events output holds times in
      [0, n) in time order.
    Every events input receives the contract's event pattern
    (ContractEventPattern) in every block but those of the second of silence
    and the second of noise after the non-finite input, so that every check
    above holds while events arrive.
    A case still running past its time limit (10 s) ends the test program
    with "NodeContract: CASE still running after N s in PHASE" on standard
    error, so that the test names the case and the check instead of timing out. */
std::string checkNodeContract (const NodeContractCase& contractCase);

/** Whether the case's layout tells anything about the node: a mixed layout
    only does for a node with an audio input besides its main one. */
bool isLayoutMeaningful (const NodeContractCase& contractCase);
} // namespace tolvin::test
