// Asking a running job to stop, once per click. A stop request is sent and its answer awaited
// before any other is sent for the same job; only when the answer is "no such job yet" (the back
// end had not registered it) is the request sent again, at the job's next sign of life.

export interface CancelRequests {
  /** The user asked `jobId` to stop. Resolves with the answer, or null when a request was already out. */
  request: (jobId: string) => Promise<boolean | null>;
  /** The job reported (a progress event): a stop still wanted and not out is asked again. */
  onActivity: (jobId: string) => void;
  /** The job has ended: nothing more is asked for it. */
  forget: (jobId: string) => void;
  /** Whether a stop of `jobId` was asked for and not yet confirmed or forgotten. */
  isWanted: (jobId: string) => boolean;
}

/**
 * `ask` sends one stop request and answers whether the job was found and told to stop;
 * `onStopped` hears of every job a request stopped, whichever request it was.
 */
export function createCancelRequests(ask: (jobId: string) => Promise<boolean>, onStopped: (jobId: string) => void = () => {}): CancelRequests {
  const wanted = new Set<string>();
  const out = new Set<string>();

  const send = async (jobId: string): Promise<boolean | null> => {
    if (out.has(jobId) || !wanted.has(jobId)) return null;
    out.add(jobId);
    let stopped = false;
    try {
      stopped = await ask(jobId);
    } catch {
      stopped = false;
    } finally {
      out.delete(jobId);
    }
    if (stopped && wanted.delete(jobId)) onStopped(jobId);
    return stopped;
  };

  return {
    request: (jobId) => {
      wanted.add(jobId);
      return send(jobId);
    },
    onActivity: (jobId) => {
      if (wanted.has(jobId)) void send(jobId);
    },
    forget: (jobId) => {
      wanted.delete(jobId);
    },
    isWanted: (jobId) => wanted.has(jobId),
  };
}
