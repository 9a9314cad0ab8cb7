import { useEffect, useRef } from "react";
import { ParticleSystem } from "./particles";

// The glow: the canvas drawn onto itself additively, blurred by 8 px and then
// by 4 px (both at double brightness), and once more as it is. The blurred
// copies are made at a quarter of the size, where blurring costs a sixteenth
// and looks the same, then stretched back.
const GLOW_SCALE = 4;
const GLOW_BLURS = [8, 4];

// Frames drawn on top of each other for the still picture shown to users who
// prefer reduced motion.
const STILL_FRAMES = 12;

// A canvas the size of the window with 500 glowing particles drifting on a
// flow field. It runs only while the page is visible: a hidden window asks
// for no animation frame and keeps no timer. With reduced motion preferred it
// shows one still picture of the particles' trails.
export function ParticleField() {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return;

    const glow = document.createElement("canvas");
    const glowContext = glow.getContext("2d")!;
    const fit = () => {
      canvas.width = window.innerWidth;
      canvas.height = window.innerHeight;
      glow.width = Math.ceil(canvas.width / GLOW_SCALE);
      glow.height = Math.ceil(canvas.height / GLOW_SCALE);
    };
    fit();
    const system = new ParticleSystem(canvas.width, canvas.height);
    let frameRequest = 0;

    const reducedMotion = window.matchMedia?.("(prefers-reduced-motion: reduce)");

    const draw = () => {
      frameRequest = 0;
      const { width, height } = canvas;
      context.globalCompositeOperation = "source-over";
      context.filter = "none";
      context.clearRect(0, 0, width, height);
      context.fillStyle = "black";
      context.fillRect(0, 0, width, height);
      context.lineCap = "round";
      const still = reducedMotion?.matches ?? false;
      for (let i = still ? STILL_FRAMES : 1; i > 0; i -= 1) {
        system.step((stroke) => {
          context.beginPath();
          context.lineWidth = stroke.width;
          context.strokeStyle = stroke.color;
          context.moveTo(stroke.fromX, stroke.fromY);
          context.lineTo(stroke.toX, stroke.toY);
          context.stroke();
        });
      }
      context.globalCompositeOperation = "lighter";
      for (const blur of GLOW_BLURS) {
        glowContext.clearRect(0, 0, glow.width, glow.height);
        glowContext.filter = `blur(${blur / GLOW_SCALE}px) brightness(200%)`;
        glowContext.drawImage(canvas, 0, 0, glow.width, glow.height);
        context.drawImage(glow, 0, 0, width, height);
      }
      context.drawImage(canvas, 0, 0);
      canvas.dataset.frame = String(system.frame);
      if (!still) schedule();
    };

    let stillDrawn = false;
    const schedule = () => {
      if (document.hidden || frameRequest !== 0) return;
      if (reducedMotion?.matches) {
        if (stillDrawn) return;
        stillDrawn = true;
      }
      frameRequest = requestAnimationFrame(draw);
    };
    const onMotionPreference = () => {
      stillDrawn = false;
      schedule();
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
      // A resized canvas is blank: the still picture is drawn again.
      stillDrawn = false;
      schedule();
    };

    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("resize", onResize);
    reducedMotion?.addEventListener?.("change", onMotionPreference);
    onVisibility();
    canvas.dataset.started = "";
    return () => {
      pause();
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("resize", onResize);
      reducedMotion?.removeEventListener?.("change", onMotionPreference);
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
