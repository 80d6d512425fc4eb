import type { Page } from '@playwright/test';

export interface SegmenterRoad {
  url: string;
  type: 'module' | 'classic';
}
export function segmenterRoadUrls(uiDir?: string): { webgl: SegmenterRoad; wasm: SegmenterRoad };
export interface RoadRun {
  failed?: string;
  loadMs: number;
  stepMs: number[];
  wallMs: number;
  width: number;
  height: number;
  data: number[];
}
export function runSegmenterRoad(
  page: Page,
  road: SegmenterRoad,
  picture: string,
  options?: { frames?: number; i420?: boolean },
): Promise<RoadRun>;
export function compareMasks(
  a: number[],
  b: number[],
): { meanLevels: number; p99Levels: number; disagreeingShare: number; personShare: number };
