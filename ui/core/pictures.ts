// The sample pictures under /onboarding/ come in two sizes: the plain name holds one picture
// pixel per screen pixel where the interface shows it largest, the "-2x" name enough for a
// screen of two. The engine decodes only the one it picks and keeps it decoded for the rest
// of the session, so a window at one pixel per point keeps the small one.
// A picture's `src` and, for a sample picture, the `srcSet` offering both sizes.
export function samplePicture(src: string): { src: string; srcSet?: string } {
  const match = /^(\/onboarding\/[a-z0-9-]+)\.webp$/.exec(src);
  return match ? { src, srcSet: `${src} 1x, ${match[1]}-2x.webp 2x` } : { src };
}
