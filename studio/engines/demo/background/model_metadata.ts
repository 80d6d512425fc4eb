// The selfie segmentation model that @mediapipe/selfie_segmentation ships carries no TFLite
// metadata, and MediaPipe's ImageSegmenter refuses a float input without it ("requires specifying
// NormalizationOptions"). This adds the one piece it needs, input pixels scaled to [0, 1], by
// writing a new root Model table in front of the untouched original: flatbuffer offsets only point
// forward, so the new table can refer to everything in the old file, which keeps its alignment.

const MODEL_IDENTIFIER = 'TFL3';
const METADATA_IDENTIFIER = 'M001';
const METADATA_NAME = 'TFLITE_METADATA';

// Model table fields (TFLite schema): version, operator_codes, subgraphs, description, buffers,
// metadata_buffer, metadata, signature_defs.
const MODEL_BUFFERS = 4;
const MODEL_METADATA = 6;
const MODEL_FIELDS = 8;

/** A forward-only flatbuffer writer: every object refers only to objects written after it. */
class ForwardWriter {
  private bytes = new Uint8Array(1024);
  private view = new DataView(this.bytes.buffer);
  size = 0;

  alloc(length: number, align = 4, alignAfter = 0): number {
    while ((this.size + alignAfter) % align !== 0) this.size += 1;
    const at = this.size;
    this.size += length;
    if (this.size > this.bytes.length) {
      const grown = new Uint8Array(Math.max(this.size, this.bytes.length * 2));
      grown.set(this.bytes);
      this.bytes = grown;
      this.view = new DataView(grown.buffer);
    }
    return at;
  }

  u8(at: number, value: number): void {
    this.view.setUint8(at, value);
  }
  u16(at: number, value: number): void {
    this.view.setUint16(at, value, true);
  }
  u32(at: number, value: number): void {
    this.view.setUint32(at, value, true);
  }
  f32(at: number, value: number): void {
    this.view.setFloat32(at, value, true);
  }
  set(at: number, data: Uint8Array): void {
    this.bytes.set(data, at);
  }

  /** Points the offset field at `at` to `target` (which lies after it). */
  ref(at: number, target: number): void {
    if (target <= at) throw new Error('flatbuffer offsets must point forward');
    this.u32(at, target - at);
  }

  /** A table whose fields are 4-byte slots; null leaves a field out. Returns slot positions. */
  table(fields: readonly (boolean | null)[]): { at: number; slot: (field: number) => number } {
    const vtable = this.alloc(4 + 2 * fields.length, 2);
    const present = fields.map((f) => !!f);
    const tableSize = 4 + 4 * present.filter(Boolean).length;
    const at = this.alloc(tableSize, 4);
    this.u16(vtable, 4 + 2 * fields.length);
    this.u16(vtable + 2, tableSize);
    const slots: number[] = [];
    let offset = 4;
    present.forEach((on, i) => {
      slots[i] = on ? offset : 0;
      this.u16(vtable + 4 + 2 * i, slots[i]);
      if (on) offset += 4;
    });
    this.u32(at, at - vtable); // soffset to the vtable, which lies before the table
    return { at, slot: (field) => at + slots[field] };
  }

  string(text: string): number {
    const data = new TextEncoder().encode(text);
    const at = this.alloc(4 + data.length + 1);
    this.u32(at, data.length);
    this.set(at + 4, data);
    return at;
  }

  vector(count: number, elementSize = 4, dataAlign = 4): number {
    const at = this.alloc(4 + count * elementSize, dataAlign, 4);
    this.u32(at, count);
    return at;
  }

  result(): Uint8Array {
    return this.bytes.slice(0, this.size);
  }
}

/** The ModelMetadata flatbuffer: one input of RGB pixels normalised by (x − mean) / std. */
export function normalizationMetadata(mean: number, std: number): Uint8Array {
  const w = new ForwardWriter();
  const root = w.alloc(8);
  w.set(4, new TextEncoder().encode(METADATA_IDENTIFIER));
  // ModelMetadata: name, description, version, subgraph_metadata, author, license, associated_files,
  // min_parser_version.
  const model = w.table([true, null, null, true, null, null, null, true]);
  w.ref(root, model.at);
  w.ref(model.slot(0), w.string('selfie segmentation'));
  const subgraphs = w.vector(1);
  w.ref(model.slot(3), subgraphs);
  w.ref(model.slot(7), w.string('1.0.0'));
  // SubGraphMetadata: name, description, input_tensor_metadata, output_tensor_metadata, …
  const subgraph = w.table([null, null, true, true]);
  w.ref(subgraphs + 4, subgraph.at);
  const inputs = w.vector(1);
  const outputs = w.vector(1);
  w.ref(subgraph.slot(2), inputs);
  w.ref(subgraph.slot(3), outputs);
  // TensorMetadata: name, description, dimension_names, content, process_units, stats, …
  const input = w.table([true, null, null, true, true]);
  w.ref(inputs + 4, input.at);
  w.ref(input.slot(0), w.string('image'));
  // Content: content_properties_type, content_properties (ImageProperties = 2), range.
  const content = w.table([true, true]);
  w.ref(input.slot(3), content.at);
  w.u8(content.slot(0), 2);
  const image = w.table([true]); // ImageProperties: color_space (RGB = 1)
  w.ref(content.slot(1), image.at);
  w.u8(image.slot(0), 1);
  const units = w.vector(1);
  w.ref(input.slot(4), units);
  const unit = w.table([true, true]); // ProcessUnit: options_type (NormalizationOptions = 1), options
  w.ref(units + 4, unit.at);
  w.u8(unit.slot(0), 1);
  const normalization = w.table([true, true]); // NormalizationOptions: mean, std
  w.ref(unit.slot(1), normalization.at);
  const means = w.vector(1);
  w.f32(means + 4, mean);
  w.ref(normalization.slot(0), means);
  const stds = w.vector(1);
  w.f32(stds + 4, std);
  w.ref(normalization.slot(1), stds);
  const output = w.table([true]);
  w.ref(outputs + 4, output.at);
  w.ref(output.slot(0), w.string('segmentation'));
  return w.result();
}

interface TableReader {
  field(index: number): number | null;
}

function readTable(view: DataView, at: number): TableReader {
  const vtable = at - view.getInt32(at, true);
  const vtableSize = view.getUint16(vtable, true);
  return {
    field(index) {
      if (4 + 2 * index >= vtableSize) return null;
      const offset = view.getUint16(vtable + 4 + 2 * index, true);
      return offset ? at + offset : null;
    },
  };
}

const deref = (view: DataView, at: number): number => at + view.getUint32(at, true);

/**
 * The model with `metadata` attached as its TFLITE_METADATA entry. Throws on a buffer that is not
 * a TFLite model or that already carries metadata.
 */
export function withModelMetadata(model: Uint8Array, metadata: Uint8Array): Uint8Array<ArrayBuffer> {
  const view = new DataView(model.buffer, model.byteOffset, model.byteLength);
  if (model.byteLength < 8 || new TextDecoder().decode(model.subarray(4, 8)) !== MODEL_IDENTIFIER)
    throw new Error('Not a TFLite model.');
  const root = readTable(view, view.getUint32(0, true));
  if (root.field(MODEL_METADATA) !== null) throw new Error('The model already carries metadata.');
  const buffersField = root.field(MODEL_BUFFERS);
  if (buffersField === null) throw new Error('The model has no buffer list.');
  const buffers = deref(view, buffersField);
  const bufferCount = view.getUint32(buffers, true);

  const w = new ForwardWriter();
  const head = w.alloc(8);
  w.set(4, new TextEncoder().encode(MODEL_IDENTIFIER));
  const fields = Array.from({ length: MODEL_FIELDS }, (_, i) =>
    i === MODEL_BUFFERS || i === MODEL_METADATA || root.field(i) !== null ? true : null,
  );
  const table = w.table(fields);
  w.ref(head, table.at);
  const newBuffers = w.vector(bufferCount + 1);
  w.ref(table.slot(MODEL_BUFFERS), newBuffers);
  const list = w.vector(1);
  w.ref(table.slot(MODEL_METADATA), list);
  const entry = w.table([true, true]); // Metadata: name, buffer (index)
  w.ref(list + 4, entry.at);
  w.ref(entry.slot(0), w.string(METADATA_NAME));
  w.u32(entry.slot(1), bufferCount);
  const buffer = w.table([true]); // Buffer: data
  w.ref(newBuffers + 4 + 4 * bufferCount, buffer.at);
  const data = w.vector(metadata.length, 1, 16);
  w.set(data + 4, metadata);
  w.ref(buffer.slot(0), data);
  // The original follows at a 16-byte boundary, so its buffers keep their alignment.
  const shift = w.alloc(0, 16);
  const copied = (at: number) => shift + at;
  for (let i = 0; i < MODEL_FIELDS; i += 1) {
    const old = root.field(i);
    if (old === null || i === MODEL_BUFFERS || i === MODEL_METADATA) continue;
    // version is a scalar; every other field of the Model table is an offset.
    if (i === 0) w.u32(table.slot(0), view.getUint32(old, true));
    else w.ref(table.slot(i), copied(deref(view, old)));
  }
  for (let i = 0; i < bufferCount; i += 1) w.ref(newBuffers + 4 + 4 * i, copied(deref(view, buffers + 4 + 4 * i)));
  const prefix = w.result();
  const out = new Uint8Array(new ArrayBuffer(shift + model.byteLength));
  out.set(prefix);
  out.set(model, shift);
  return out;
}

/** The packaged selfie model made loadable: inputs are RGB bytes scaled to [0, 1]. */
export function segmenterModel(model: Uint8Array): Uint8Array<ArrayBuffer> {
  return withModelMetadata(model, normalizationMetadata(0, 255));
}
