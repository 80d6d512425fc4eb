export declare const WALL: { hex: string; rgb: number[] };
export declare const WALL_POINTS: [number, number][];
export declare const PERSON_POINTS: [number, number][];
export declare function personCameraFile(): string;
export declare function personPictureFile(): string;
