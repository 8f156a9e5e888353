import { LoaderCircle } from "lucide-react";
import { useEffect, useState } from "react";

import { invoke } from "../../bridge/client";
import { errorMessage } from "../../bridge/errors";
import type { ProjectSettings, ProjectSummary } from "../../bridge/types";
import { ModalDialog } from "../ModalDialog";

/** Shown when a project's stored settings cannot be read. */
export const DEFAULT_PROJECT_SETTINGS: ProjectSettings = { autoSave: true, defaultExportFormat: "mp4", notes: "" };

interface DialogProps {
  onClose: () => void;
  /** After the change succeeded; the caller reloads its lists. */
  onDone: () => void;
}

/** Runs a command for a dialog: busy while it runs, its failure's message kept for the dialog. */
function useDialogAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (action: () => Promise<unknown>, onDone: () => void) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (reason) {
      setError(errorMessage(reason));
      setBusy(false);
      return;
    }
    setBusy(false);
    onDone();
  };
  return { busy, error, run };
}

function Buttons({ onCancel, submitLabel, busy, disabled = false, danger = false }: { onCancel: () => void; submitLabel: string; busy: boolean; disabled?: boolean; danger?: boolean }) {
  return (
    <>
      <button type="button" className="button" onClick={onCancel} disabled={busy}>
        Cancel
      </button>
      <button type="submit" className={danger ? "button button-danger" : "button button-primary"} disabled={busy || disabled}>
        {busy && <LoaderCircle size={14} className="spin" aria-hidden="true" />}
        {submitLabel}
      </button>
    </>
  );
}

export function CreateProjectDialog({ onClose, onDone }: DialogProps) {
  const [name, setName] = useState("");
  const { busy, error, run } = useDialogAction();
  const blank = name.trim() === "";
  const submit = () => {
    if (!blank) void run(() => invoke("projects_create", { name }), onDone);
  };
  return (
    <ModalDialog
      title="Create New Project"
      description="A local folder will be created in Documents/Vantora with all required subdirectories and a project.json config file."
      onClose={onClose}
      onSubmit={submit}
      busy={busy}
      error={error}
      footer={<Buttons onCancel={onClose} submitLabel="Create Project" busy={busy} disabled={blank} />}
    >
      <label className="field">
        <span className="field-label">Project name</span>
        <input className="input" value={name} onChange={(e) => setName(e.target.value)} placeholder="My Awesome Clips" maxLength={200} />
      </label>
    </ModalDialog>
  );
}

export function RenameProjectDialog({ project, onClose, onDone }: DialogProps & { project: ProjectSummary }) {
  const [newName, setNewName] = useState(project.name);
  const { busy, error, run } = useDialogAction();
  const blank = newName.trim() === "";
  const submit = () => {
    if (!blank) void run(() => invoke("projects_rename", { id: project.id, newName }), onDone);
  };
  return (
    <ModalDialog
      title="Rename Project"
      description="The project folder will be renamed on disk."
      onClose={onClose}
      onSubmit={submit}
      busy={busy}
      error={error}
      footer={<Buttons onCancel={onClose} submitLabel="Save" busy={busy} disabled={blank} />}
    >
      <label className="field">
        <span className="field-label">New name</span>
        <input className="input" value={newName} onChange={(e) => setNewName(e.target.value)} maxLength={200} />
      </label>
    </ModalDialog>
  );
}

export function DeleteProjectDialog({ project, onClose, onDone }: DialogProps & { project: ProjectSummary }) {
  const { busy, error, run } = useDialogAction();
  return (
    <ModalDialog
      title="Delete Project"
      tone="danger"
      description={
        <>
          This will move <strong>{project.name}</strong> and all its videos, shorts, and exports to the Recycle Bin on your PC.
        </>
      }
      onClose={onClose}
      onSubmit={() => void run(() => invoke("projects_delete", { id: project.id }), onDone)}
      busy={busy}
      error={error}
      footer={<Buttons onCancel={onClose} submitLabel="Delete Project" busy={busy} danger />}
    />
  );
}

export function ProjectSettingsDialog({ project, onClose, onDone }: DialogProps & { project: ProjectSummary }) {
  const [settings, setSettings] = useState<ProjectSettings | null>(null);
  const { busy, error, run } = useDialogAction();

  useEffect(() => {
    let current = true;
    invoke("projects_get", { id: project.id }).then(
      (config) => current && setSettings(config.settings),
      () => current && setSettings(DEFAULT_PROJECT_SETTINGS),
    );
    return () => {
      current = false;
    };
  }, [project.id]);

  const submit = () => {
    if (settings) void run(() => invoke("projects_update_settings", { id: project.id, settings }), onDone);
  };
  return (
    <ModalDialog
      title="Project Settings"
      description={
        <>
          Configure settings for <strong>{project.name}</strong>. Saved to project.json locally.
        </>
      }
      onClose={onClose}
      onSubmit={submit}
      busy={busy}
      error={error}
      footer={<Buttons onCancel={onClose} submitLabel="Save Settings" busy={busy} disabled={settings === null} />}
    >
      {settings === null ? (
        <div className="modal-loading" aria-busy="true">
          <LoaderCircle size={18} className="spin" aria-hidden="true" />
        </div>
      ) : (
        <>
          <label className="field">
            <span className="field-label">Default export format</span>
            <input className="input" value={settings.defaultExportFormat} onChange={(e) => setSettings({ ...settings, defaultExportFormat: e.target.value })} />
          </label>
          <label className="field">
            <span className="field-label">Notes</span>
            <textarea className="input textarea" rows={4} value={settings.notes} placeholder="Optional project notes" onChange={(e) => setSettings({ ...settings, notes: e.target.value })} />
          </label>
          <label className="checkbox-field">
            <input type="checkbox" checked={settings.autoSave} onChange={(e) => setSettings({ ...settings, autoSave: e.target.checked })} />
            <span>Auto-save project metadata</span>
          </label>
        </>
      )}
    </ModalDialog>
  );
}
