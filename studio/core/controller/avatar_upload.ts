// Checks on a picked portrait before it is read. The list is kept in local storage as data URLs,
// and a camera original of many megabytes would only be held in memory, slow every engine upload
// and never be remembered; such a file is refused up front with a message that says why.

export const MAX_AVATAR_IMAGE_BYTES = 10 * 1024 * 1024;

/** The user-facing reason a file cannot become an avatar, or null when it can. */
export function avatarFileProblem(file: Pick<File, 'name' | 'size'>): string | null {
  if (file.size > MAX_AVATAR_IMAGE_BYTES) return `${file.name} is too large for an avatar (over 10 MB)`;
  return null;
}
