// Memory of a group of processes with every physical page counted once. PSS splits a shared page
// among all the processes that map it, so the host's PSS drops whenever another program maps the same
// libraries (a second Qt WebEngine on the machine); counting the group's own pages does not move.
// Needs root (page frame numbers are hidden from other users); answers null without them.
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';

const PAGE = 4096;
const ENTRIES_PER_READ = 65536;

// Resident page frames of one address range, read from /proc/PID/pagemap (bit 63: present,
// bits 0-54: frame number).
function addFrames(fd, start, end, frames) {
  const first = start / PAGE;
  const count = (end - start) / PAGE;
  const buffer = Buffer.alloc(ENTRIES_PER_READ * 8);
  for (let done = 0; done < count; done += ENTRIES_PER_READ) {
    const wanted = Math.min(ENTRIES_PER_READ, count - done);
    const read = readSync(fd, buffer, 0, wanted * 8, (first + done) * 8);
    for (let i = 0; i < read / 8; i += 1) {
      const high = buffer.readUInt32LE(i * 8 + 4);
      if ((high & 0x80000000) === 0) continue;
      const frame = (high & 0x7fffff) * 2 ** 32 + buffer.readUInt32LE(i * 8);
      if (frame !== 0) frames.add(frame);
    }
  }
}

// Ranges with something resident, from /proc/PID/smaps.
function residentRanges(pid) {
  const ranges = [];
  let range = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const header = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
    if (header) {
      range = [Number.parseInt(header[1], 16), Number.parseInt(header[2], 16)];
    } else if (range && line.startsWith('Rss:')) {
      if (Number(line.split(/\s+/)[1]) > 0) ranges.push(range);
      range = null;
    }
  }
  return ranges;
}

/** MiB resident in `pids` together, each page once; null when the frames cannot be read. */
export function residentOnceMiB(pids) {
  const frames = new Set();
  for (const pid of pids) {
    let fd;
    try {
      const ranges = residentRanges(pid);
      fd = openSync(`/proc/${pid}/pagemap`, 'r');
      for (const [start, end] of ranges) addFrames(fd, start, end, frames);
    } catch {
      // The process ended meanwhile.
    } finally {
      if (fd !== undefined) closeSync(fd);
    }
  }
  return frames.size === 0 ? null : (frames.size * PAGE) / 2 ** 20;
}
