// Lets application-wide stores react to a project's deletion without the Projects screen
// knowing them. The shorts job store subscribes: a job of the deleted project (or of no
// project) is reset.

export type ProjectDeletedListener = (projectId: string) => void;

export interface ProjectLifecycle {
  /** Calls `listener` after every deletion; the returned function ends the subscription. */
  subscribeProjectDeleted(listener: ProjectDeletedListener): () => void;
  /**
   * Tells every subscriber, in subscription order, that `projectId` is gone. A listener that
   * throws is reported and does not stop the others.
   */
  onProjectDeleted(projectId: string): void;
}

export function createProjectLifecycle(): ProjectLifecycle {
  const listeners = new Set<ProjectDeletedListener>();
  return {
    subscribeProjectDeleted(listener) {
      // Wrapped, so that subscribing the same function twice gives two independent subscriptions.
      const entry: ProjectDeletedListener = (id) => listener(id);
      listeners.add(entry);
      return () => {
        listeners.delete(entry);
      };
    },
    onProjectDeleted(projectId) {
      for (const listener of [...listeners]) {
        try {
          listener(projectId);
        } catch (error) {
          console.error("[Vantora] a project-deleted listener failed", error);
        }
      }
    },
  };
}

/** The application's one registry. */
export const projectLifecycle = createProjectLifecycle();
