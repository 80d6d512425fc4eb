// A live recording's WebM carries no duration and no cues (the recorder cannot know them while it
// writes), so players show no length and cannot seek. Remuxing it once when it is saved writes
// both in; the packets are copied as they are, nothing is decoded or encoded again. The library is
// loaded on demand, on the first save.

/** The recording with its duration and cues written in; rejects when it cannot be read as WebM. */
export async function seekableWebm(recording: Blob): Promise<Blob> {
  const { BlobSource, BufferTarget, Conversion, Input, Output, WEBM, WebMOutputFormat } = await import('mediabunny');
  const input = new Input({ source: new BlobSource(recording), formats: [WEBM] });
  try {
    const target = new BufferTarget();
    const output = new Output({ format: new WebMOutputFormat(), target });
    const conversion = await Conversion.init({ input, output, showWarnings: false });
    // Every track must come through; a dropped one would lose the picture or the sound.
    if (!conversion.isValid || conversion.discardedTracks.length > 0) throw new Error('recording cannot be remuxed');
    await conversion.execute();
    if (!target.buffer) throw new Error('remux produced no file');
    return new Blob([target.buffer], { type: 'video/webm' });
  } finally {
    input.dispose();
  }
}
