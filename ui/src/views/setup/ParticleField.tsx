import { useEffect, useRef } from "react";
import { ParticleSystem } from "./particles";

// Glow passes drawn additively over the particles, each a copy of the canvas.
const GLOW_FILTERS = ["blur(8px) brightness(200%)", "blur(4px) brightness(200%)", "none"];

// A canvas the size of the window with 500 glowing particles drifting on a
// flow field. It runs only while the page is visible: a hidden window asks
// for no animation frame and keeps no timer.
export function ParticleField() {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return;

    const fit = () => {
      canvas.width = window.innerWidth;
      canvas.height = window.innerHeight;
    };
    fit();
    const system = new ParticleSystem(canvas.width, canvas.height);
    let frameRequest = 0;

    const draw = () => {
      frameRequest = 0;
      const { width, height } = canvas;
      context.globalCompositeOperation = "source-over";
      context.filter = "none";
      context.clearRect(0, 0, width, height);
      context.fillStyle = "black";
      context.fillRect(0, 0, width, height);
      context.lineCap = "round";
      system.step((stroke) => {
        context.beginPath();
        context.lineWidth = stroke.width;
        context.strokeStyle = stroke.color;
        context.moveTo(stroke.fromX, stroke.fromY);
        context.lineTo(stroke.toX, stroke.toY);
        context.stroke();
      });
      context.globalCompositeOperation = "lighter";
      for (const filter of GLOW_FILTERS) {
        context.filter = filter;
        context.drawImage(canvas, 0, 0);
      }
      canvas.dataset.frame = String(system.frame);
      schedule();
    };

    const schedule = () => {
      if (!document.hidden && frameRequest === 0) frameRequest = requestAnimationFrame(draw);
    };
    const pause = () => {
      if (frameRequest !== 0) cancelAnimationFrame(frameRequest);
      frameRequest = 0;
    };
    const onVisibility = () => {
      if (document.hidden) pause();
      else schedule();
      canvas.dataset.running = String(!document.hidden);
    };
    const onResize = () => {
      fit();
      system.resize(canvas.width, canvas.height);
    };

    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("resize", onResize);
    onVisibility();
    canvas.dataset.started = "";
    return () => {
      pause();
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("resize", onResize);
    };
  }, []);

  return (
    <canvas
      ref={canvasRef}
      data-slot="particle-field"
      aria-hidden="true"
      className="pointer-events-none fixed inset-0 size-full opacity-0 transition-opacity duration-1000 data-started:opacity-100"
    />
  );
}
