import { useState, type ReactNode, type RefObject } from 'react';

interface DropZoneProps {
  /** The chooser's accepted types. */
  accept: string;
  /** Dropped files are taken only when their type begins with this. */
  typePrefix: string;
  onFile: (file: File) => void;
  inputRef: RefObject<HTMLInputElement | null>;
  label: string;
  className: string;
  children: ReactNode;
}

/** A focusable zone that opens a file chooser on click, Enter or Space, and takes a dropped file. */
export function DropZone({ accept, typePrefix, onFile, inputRef, label, className, children }: DropZoneProps) {
  const [dragging, setDragging] = useState(false);
  const open = () => inputRef.current?.click();
  return (
    <div
      role="button"
      tabIndex={0}
      aria-label={label}
      className={dragging ? `${className} drop-zone dragging` : `${className} drop-zone`}
      onClick={open}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          open();
        }
      }}
      onDragOver={(event) => {
        event.preventDefault();
        setDragging(true);
      }}
      onDragLeave={() => setDragging(false)}
      onDrop={(event) => {
        event.preventDefault();
        setDragging(false);
        const file = event.dataTransfer.files[0];
        if (file && file.type.startsWith(typePrefix)) onFile(file);
      }}
    >
      {children}
      <input
        ref={inputRef}
        type="file"
        accept={accept}
        hidden
        onClick={(event) => event.stopPropagation()}
        onChange={(event) => {
          const file = event.target.files?.[0];
          // Cleared so that picking the same file again still reports a change.
          event.target.value = '';
          if (file) onFile(file);
        }}
      />
    </div>
  );
}
