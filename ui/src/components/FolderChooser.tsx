import { ArrowUp, Folder, Image as ImageIcon, LoaderCircle } from "lucide-react";
import { useCallback, useEffect, useState } from "react";

import { invoke } from "../bridge/client";
import { errorMessage } from "../bridge/errors";
import type { FolderListing } from "../bridge/types";
import { joinPath } from "../lib/folderPaths";
import { ModalDialog } from "./ModalDialog";

export interface FolderChooserProps {
  title: string;
  /** "folder": the folder shown is the choice; "image": an image file in it is. */
  mode: "folder" | "image";
  onChoose: (path: string) => void;
  onClose: () => void;
}

/**
 * The page's own chooser where no native dialog exists (a browser): the home folder and the
 * workspace and what is inside them, with a path field to go straight to a folder.
 */
export function FolderChooser({ title, mode, onChoose, onClose }: FolderChooserProps) {
  const [listing, setListing] = useState<FolderListing | null>(null);
  const [typed, setTyped] = useState("");
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [image, setImage] = useState<string | null>(null);

  const open = useCallback(
    async (path: string | null) => {
      setLoading(true);
      setError(null);
      try {
        const next = await invoke("folders_list", { path, images: mode === "image" });
        setListing(next);
        setTyped(next.path);
        setImage(null);
      } catch (reason) {
        setError(errorMessage(reason));
      } finally {
        setLoading(false);
      }
    },
    [mode],
  );

  useEffect(() => {
    void open(null);
  }, [open]);

  const choose = () => {
    if (!listing) return;
    if (mode === "folder") onChoose(listing.path);
    else if (image) onChoose(joinPath(listing.path, image));
  };

  return (
    <ModalDialog
      title={title}
      onClose={onClose}
      error={error}
      footer={
        <>
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="button button-primary" onClick={choose} disabled={!listing || loading || (mode === "image" && !image)}>
            {mode === "folder" ? "Choose This Folder" : "Choose Image"}
          </button>
        </>
      }
    >
      <div className="folder-chooser">
        <form
          className="folder-chooser-path"
          onSubmit={(e) => {
            e.preventDefault();
            void open(typed.trim() || null);
          }}
        >
          <label className="field-label" htmlFor="folder-chooser-path">
            Folder
          </label>
          <input id="folder-chooser-path" className="input" value={typed} onChange={(e) => setTyped(e.target.value)} spellCheck={false} />
          <button type="submit" className="button">
            Go
          </button>
        </form>
        <div className="folder-chooser-roots" role="group" aria-label="Places">
          {listing?.roots.map((root) => (
            <button key={root.path} type="button" className="chip" onClick={() => void open(root.path)}>
              {root.label}
            </button>
          ))}
          <button type="button" className="chip" disabled={!listing?.parent} onClick={() => listing?.parent && void open(listing.parent)} aria-label="Up one folder">
            <ArrowUp size={14} aria-hidden="true" />
          </button>
        </div>
        {loading ? (
          <p className="folder-chooser-empty">
            <LoaderCircle size={16} className="spin" aria-hidden="true" /> Loading…
          </p>
        ) : (
          listing && (
            <ul className="folder-chooser-list" aria-label={`Contents of ${listing.path}`}>
              {listing.folders.map((name) => (
                <li key={`d:${name}`}>
                  <button type="button" className="folder-chooser-entry" onClick={() => void open(joinPath(listing.path, name))}>
                    <Folder size={15} aria-hidden="true" /> {name}
                  </button>
                </li>
              ))}
              {listing.images.map((name) => (
                <li key={`f:${name}`}>
                  <button
                    type="button"
                    className={`folder-chooser-entry${image === name ? " folder-chooser-selected" : ""}`}
                    aria-pressed={image === name}
                    onClick={() => setImage(name)}
                    onDoubleClick={() => onChoose(joinPath(listing.path, name))}
                  >
                    <ImageIcon size={15} aria-hidden="true" /> {name}
                  </button>
                </li>
              ))}
              {listing.folders.length === 0 && listing.images.length === 0 && <li className="folder-chooser-empty">{mode === "image" ? "No folders or images here" : "No folders here"}</li>}
            </ul>
          )
        )}
      </div>
    </ModalDialog>
  );
}
