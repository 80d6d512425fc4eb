import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { normalizationMetadata, segmenterModel, withModelMetadata } from './model_metadata';

// The packaged model, patched as the segmentation worker patches it, read back with a small
// flatbuffer reader of our own: the new root must keep every original table and buffer and add
// exactly one metadata entry whose buffer is the ModelMetadata flatbuffer.

const MODEL = new Uint8Array(
  readFileSync('node_modules/@mediapipe/selfie_segmentation/selfie_segmentation_landscape.tflite'),
);

function reader(bytes: Uint8Array) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u32 = (at: number) => view.getUint32(at, true);
  const deref = (at: number) => at + u32(at);
  const field = (table: number, index: number): number | null => {
    const vtable = table - view.getInt32(table, true);
    if (4 + 2 * index >= view.getUint16(vtable, true)) return null;
    const offset = view.getUint16(vtable + 4 + 2 * index, true);
    return offset ? table + offset : null;
  };
  const vector = (at: number) => Array.from({ length: u32(at) }, (_, i) => at + 4 + 4 * i);
  const bytesOf = (at: number) => bytes.subarray(at + 4, at + 4 + u32(at));
  const text = (at: number) => new TextDecoder().decode(bytesOf(at));
  return { u32, deref, field, vector, bytesOf, text, root: u32(0), f32: (at: number) => view.getFloat32(at, true) };
}

/** The Model's buffers' contents, in order (empty for buffers without data). */
function bufferContents(bytes: Uint8Array): Uint8Array[] {
  const r = reader(bytes);
  return r.vector(r.deref(r.field(r.root, 4)!)).map((entry) => {
    const data = r.field(r.deref(entry), 0);
    return data === null ? new Uint8Array() : r.bytesOf(r.deref(data));
  });
}

describe('segmenterModel', () => {
  const patched = segmenterModel(MODEL);
  const r = reader(patched);
  const original = reader(MODEL);

  it('keeps the model identifier and every original buffer, and appends the metadata buffer', () => {
    expect(new TextDecoder().decode(patched.subarray(4, 8))).toBe('TFL3');
    const before = bufferContents(MODEL);
    const after = bufferContents(patched);
    expect(after).toHaveLength(before.length + 1);
    before.forEach((content, i) => expect(Buffer.from(after[i]).equals(Buffer.from(content))).toBe(true));
    // Weights stay 16-byte aligned, as the interpreter reads them in place.
    const weights = r.vector(r.deref(r.field(r.root, 4)!)).map((entry) => r.field(r.deref(entry), 0));
    for (const data of weights) if (data !== null) expect((r.deref(data) + 4) % 16).toBe(0);
  });

  it('points the operator codes, subgraphs and description at the original tables', () => {
    const shift = patched.length - MODEL.length;
    for (const index of [1, 2, 3]) {
      const before = original.field(original.root, index);
      const after = r.field(r.root, index);
      expect(after === null).toBe(before === null);
      if (before !== null) expect(r.deref(after!) - shift).toBe(original.deref(before));
    }
    expect(r.u32(r.field(r.root, 0)!)).toBe(original.u32(original.field(original.root, 0)!));
  });

  it('names one metadata entry TFLITE_METADATA, holding input normalisation to [0, 1]', () => {
    const entries = r.vector(r.deref(r.field(r.root, 6)!)).map((at) => r.deref(at));
    expect(entries).toHaveLength(1);
    expect(r.text(r.deref(r.field(entries[0], 0)!))).toBe('TFLITE_METADATA');
    const index = r.u32(r.field(entries[0], 1)!);
    const metadata = bufferContents(patched)[index];
    expect(Buffer.from(metadata).equals(Buffer.from(normalizationMetadata(0, 255)))).toBe(true);

    const m = reader(metadata);
    expect(new TextDecoder().decode(metadata.subarray(4, 8))).toBe('M001');
    const subgraphs = m.vector(m.deref(m.field(m.root, 3)!)).map((at) => m.deref(at));
    expect(subgraphs).toHaveLength(1);
    const inputs = m.vector(m.deref(m.field(subgraphs[0], 2)!)).map((at) => m.deref(at));
    const outputs = m.vector(m.deref(m.field(subgraphs[0], 3)!));
    expect([inputs.length, outputs.length]).toEqual([1, 1]);
    const unit = m.deref(m.vector(m.deref(m.field(inputs[0], 4)!))[0]);
    expect(metadata[m.field(unit, 0)!]).toBe(1); // NormalizationOptions
    const options = m.deref(m.field(unit, 1)!);
    const first = (index: number) => m.f32(m.vector(m.deref(m.field(options, index)!))[0]);
    expect([first(0), first(1)]).toEqual([0, 255]);
    const content = m.deref(m.field(inputs[0], 3)!);
    expect(metadata[m.field(content, 0)!]).toBe(2); // ImageProperties
    expect(metadata[m.field(m.deref(m.field(content, 1)!), 0)!]).toBe(1); // RGB
  });

  it('refuses what is not a TFLite model and a model that already has metadata', () => {
    expect(() => withModelMetadata(new TextEncoder().encode('not a model at all'), new Uint8Array(4))).toThrow(
      'Not a TFLite model.',
    );
    expect(() => segmenterModel(patched)).toThrow('The model already carries metadata.');
  });
});
