export function PaletteView() {
  return <div data-slot="palette-view" className="h-full" />;
}
