import {
  CommentDiscussionIcon,
  GitPullRequestIcon,
  IssueOpenedIcon,
  RepoIcon,
  SearchIcon,
  TasklistIcon,
} from "@primer/octicons-react";
import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { AppIcon } from "@/components/AppIcon";
import { cn } from "@/lib/cn";
import { BEAMS, beamPath, gradientTravel, runSeconds, type BeamSpec } from "./beams";

type Corner = BeamSpec["from"];

function Circle({ circleRef, large, children }: { circleRef: RefObject<HTMLDivElement | null>; large?: boolean; children: ReactNode }) {
  return (
    <div
      ref={circleRef}
      data-slot="beam-circle"
      className={cn(
        "z-10 flex items-center justify-center rounded-full border border-fuchsia-500/20 bg-zinc-950 shadow-[0_0_20px_-12px_rgba(0,0,0,0.8)]",
        large ? "size-18 overflow-hidden p-0" : "size-12 p-3",
      )}
    >
      {children}
    </div>
  );
}

const EASING = "0.16 1 0.3 1";

function Beam({ spec, path, duration }: { spec: BeamSpec; path: string; duration: number }) {
  const id = useId();
  const travel = gradientTravel(spec.reverse);
  return (
    <g data-slot="beam" data-from={spec.from}>
      <path d={path} stroke="gray" strokeWidth={2} strokeOpacity={0.2} strokeLinecap="round" fill="none" />
      <path d={path} stroke={`url(#${id})`} strokeWidth={2} strokeLinecap="round" fill="none" />
      <defs>
        <linearGradient id={id} gradientUnits="userSpaceOnUse" x1={travel.x1[0]} x2={travel.x2[0]} y1="0%" y2="0%">
          {/* SVG animations run in the browser's own timeline: no script per frame. */}
          {(["x1", "x2"] as const).map((attribute) => (
            <animate
              key={attribute}
              attributeName={attribute}
              values={travel[attribute].join(";")}
              keyTimes="0;1"
              calcMode="spline"
              keySplines={EASING}
              dur={`${duration.toFixed(2)}s`}
              repeatCount="indefinite"
            />
          ))}
          <stop stopColor="#ffaa40" stopOpacity="0" />
          <stop stopColor="#ffaa40" />
          <stop offset="32.5%" stopColor="#9c40ff" />
          <stop offset="100%" stopColor="#9c40ff" stopOpacity="0" />
        </linearGradient>
      </defs>
    </g>
  );
}

function centreOf(element: HTMLElement, container: DOMRect) {
  const rect = element.getBoundingClientRect();
  return { x: rect.left - container.left + rect.width / 2, y: rect.top - container.top + rect.height / 2 };
}

// Six beams flowing from GitHub's things into Revlane.
export function BeamsIllustration() {
  const containerRef = useRef<HTMLDivElement>(null);
  const svgRef = useRef<SVGSVGElement>(null);
  const middle = useRef<HTMLDivElement>(null);
  const corners: Record<Corner, RefObject<HTMLDivElement | null>> = {
    topLeft: useRef(null),
    middleLeft: useRef(null),
    bottomLeft: useRef(null),
    topRight: useRef(null),
    middleRight: useRef(null),
    bottomRight: useRef(null),
  };
  const [durations] = useState(() => BEAMS.map(() => runSeconds()));
  const [layout, setLayout] = useState<{ width: number; height: number; paths: string[] } | null>(null);

  useLayoutEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const measure = () => {
      const box = container.getBoundingClientRect();
      const end = centreOf(middle.current!, box);
      setLayout({
        width: box.width,
        height: box.height,
        paths: BEAMS.map((beam) => beamPath(centreOf(corners[beam.from].current!, box), end, beam.curvature, beam.endYOffset)),
      });
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(container);
    return () => observer.disconnect();
    // The refs stay the same for the component's life.
  }, []);

  // A hidden window runs no animation, nor does one whose user prefers reduced motion.
  useEffect(() => {
    const reducedMotion = window.matchMedia?.("(prefers-reduced-motion: reduce)");
    const update = () => {
      const svg = svgRef.current;
      if (!svg) return;
      if (document.hidden || reducedMotion?.matches) svg.pauseAnimations?.();
      else svg.unpauseAnimations?.();
    };
    document.addEventListener("visibilitychange", update);
    reducedMotion?.addEventListener?.("change", update);
    update();
    return () => {
      document.removeEventListener("visibilitychange", update);
      reducedMotion?.removeEventListener?.("change", update);
    };
  }, [layout !== null]);

  return (
    <div ref={containerRef} data-slot="beams" className="relative flex h-[300px] w-full items-center justify-center overflow-hidden p-10">
      <div className="flex size-full max-h-[200px] max-w-lg flex-col items-stretch justify-between gap-10">
        <div className="flex items-center justify-between">
          <Circle circleRef={corners.topLeft}>
            <GitPullRequestIcon size={24} className="text-green-500" />
          </Circle>
          <Circle circleRef={corners.topRight}>
            <CommentDiscussionIcon size={24} className="text-fuchsia-500" />
          </Circle>
        </div>
        <div className="flex items-center justify-between">
          <Circle circleRef={corners.middleLeft}>
            <IssueOpenedIcon size={24} className="text-warning" />
          </Circle>
          <Circle circleRef={middle} large>
            <AppIcon aria-hidden="true" className="size-full" />
          </Circle>
          <Circle circleRef={corners.middleRight}>
            <TasklistIcon size={24} className="text-white" />
          </Circle>
        </div>
        <div className="flex items-center justify-between">
          <Circle circleRef={corners.bottomLeft}>
            <SearchIcon size={24} className="text-fuchsia-500" />
          </Circle>
          <Circle circleRef={corners.bottomRight}>
            <RepoIcon size={24} className="text-info" />
          </Circle>
        </div>
      </div>
      {layout ? (
        <svg
          ref={svgRef}
          data-slot="beam-lines"
          aria-hidden="true"
          width={layout.width}
          height={layout.height}
          viewBox={`0 0 ${layout.width} ${layout.height}`}
          className="pointer-events-none absolute top-0 left-0"
        >
          {BEAMS.map((beam, index) => (
            <Beam key={beam.from} spec={beam} path={layout.paths[index]} duration={durations[index]} />
          ))}
        </svg>
      ) : null}
    </div>
  );
}
