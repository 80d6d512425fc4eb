import { Check, ChevronLeft, ChevronRight, ImagePlus, Trash2 } from 'lucide-react';
import { useRef, useState, type ChangeEvent, type DragEvent } from 'react';
import type { UploadedAvatar } from '../../core/settings/uploaded_avatars';
import { AVATAR_CHOOSER_ACCEPT, droppedImages, moveLimits } from './avatar_rules';
import { AvatarVoiceCard } from './AvatarVoiceCard';
import type { InspectorProps } from './inspector_props';
import { Section } from './Section';

type GridProps = Pick<
  InspectorProps,
  | 'uploadedAvatars'
  | 'activeAvatarId'
  | 'onUploadAvatar'
  | 'onSelectUploadedAvatar'
  | 'onMoveUploadedAvatar'
  | 'onRemoveUploadedAvatar'
>;

function AvatarTile({
  avatar,
  index,
  count,
  ...props
}: Omit<GridProps, 'uploadedAvatars' | 'onUploadAvatar'> & { avatar: UploadedAvatar; index: number; count: number }) {
  const selected = avatar.id === props.activeAvatarId;
  const limits = moveLimits(index, count);
  return (
    <div className={selected ? 'avatar-tile selected' : 'avatar-tile'}>
      <button
        type="button"
        className="avatar-picture"
        title={`Switch live avatar to ${avatar.name}`}
        aria-pressed={selected}
        onClick={() => props.onSelectUploadedAvatar(avatar)}
      >
        <img src={avatar.dataUrl} alt={avatar.name} />
        {selected && <Check className="tile-check" size={13} aria-label="Selected" />}
      </button>
      <div className="avatar-tile-actions">
        <button
          type="button"
          title="Move left"
          aria-label="Move avatar left"
          disabled={limits.leftDisabled}
          onClick={() => props.onMoveUploadedAvatar(avatar.id, -1)}
        >
          <ChevronLeft size={12} aria-hidden="true" />
        </button>
        <button
          type="button"
          title="Move right"
          aria-label="Move avatar right"
          disabled={limits.rightDisabled}
          onClick={() => props.onMoveUploadedAvatar(avatar.id, 1)}
        >
          <ChevronRight size={12} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="danger"
          title="Delete uploaded avatar"
          aria-label="Delete uploaded avatar"
          onClick={() => props.onRemoveUploadedAvatar(avatar.id)}
        >
          <Trash2 size={12} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}

function AvatarGrid(props: GridProps) {
  const chooser = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
  const picked = (event: ChangeEvent<HTMLInputElement>) => {
    for (const file of [...(event.target.files ?? [])]) props.onUploadAvatar(file);
    // Cleared so that picking the same file again still counts as a change.
    event.target.value = '';
  };
  const over = (event: DragEvent) => {
    event.preventDefault();
    setDragging(true);
  };
  const dropped = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    for (const file of droppedImages(event.dataTransfer?.files ?? [])) props.onUploadAvatar(file);
  };
  const { uploadedAvatars } = props;
  return (
    <div
      className={dragging ? 'avatar-grid dragging' : 'avatar-grid'}
      data-testid="uploaded-avatar-grid"
      onDragOver={over}
      onDragEnter={over}
      onDragLeave={() => setDragging(false)}
      onDrop={dropped}
    >
      <input
        ref={chooser}
        type="file"
        accept={AVATAR_CHOOSER_ACCEPT}
        multiple
        hidden
        aria-label="Choose avatar photos"
        onChange={picked}
      />
      <button type="button" className="avatar-add" onClick={() => chooser.current?.click()}>
        <ImagePlus size={18} aria-hidden="true" />
        <span>Add Photo</span>
        <small>PNG / JPG</small>
      </button>
      {uploadedAvatars.map((avatar, index) => (
        <AvatarTile key={avatar.id} avatar={avatar} index={index} count={uploadedAvatars.length} {...props} />
      ))}
    </div>
  );
}

export function UploadedAvatars(props: InspectorProps) {
  return (
    <Section title={`Your Uploaded Avatars (${props.uploadedAvatars.length})`} hint="Reorder or swap">
      <AvatarGrid {...props} />
      <AvatarVoiceCard {...props} />
    </Section>
  );
}
