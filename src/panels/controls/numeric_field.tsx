import { useEffect, useRef, useState, useSyncExternalStore, type PointerEvent, type ReactNode } from "react";
import { NumericFieldController, type NumericFieldConfig } from "./numeric_field_controller";
import { SCRUB_CURSOR } from "./numeric_scrub";
import "./numeric_field.css";

export interface NumericFieldProps extends NumericFieldConfig {
  /** Shown before the input; dragging it scrubs the value. */
  label?: ReactNode;
  /** Shown after the input; dragging it scrubs too. */
  unit?: ReactNode;
  ariaLabel?: string;
  disabled?: boolean;
  testId?: string;
  /** Shown while the field is empty, as for a value that differs across a selection. */
  placeholder?: string;
}

export function NumericField({ label, unit, ariaLabel, disabled = false, testId, placeholder, ...config }: NumericFieldProps) {
  const [controller] = useState(() => new NumericFieldController(config));
  controller.configure(config);
  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot, controller.getSnapshot);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!state.scrubbing) return;
    // On the body, so the cursor stays while the pointer travels past the field.
    const previousCursor = document.body.style.cursor;
    document.body.style.cursor = SCRUB_CURSOR;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        controller.cancelScrub();
      } else {
        controller.scrubModifiers({ shift: event.shiftKey, alt: event.altKey });
      }
    };
    const onWindowBlur = () => controller.cancelScrub();
    window.addEventListener("keydown", onKey);
    window.addEventListener("keyup", onKey);
    window.addEventListener("blur", onWindowBlur);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("keyup", onKey);
      window.removeEventListener("blur", onWindowBlur);
      document.body.style.cursor = previousCursor;
    };
  }, [state.scrubbing, controller]);

  const scrubHandlers = disabled
    ? {}
    : {
        onPointerDown: (event: PointerEvent<HTMLElement>) => {
          if (event.button !== 0) return;
          event.preventDefault();
          event.currentTarget.setPointerCapture(event.pointerId);
          controller.pointerDown(event.clientX, event.clientY);
        },
        onPointerMove: (event: PointerEvent<HTMLElement>) => {
          controller.pointerMove(event.clientX, event.clientY, { shift: event.shiftKey, alt: event.altKey });
        },
        onPointerUp: () => {
          if (controller.pointerUp() !== "tap") return;
          inputRef.current?.focus();
          inputRef.current?.select();
        },
        onPointerCancel: () => controller.cancelScrub(),
        onLostPointerCapture: () => controller.cancelScrub(),
      };

  return (
    <div className="numeric-field" data-testid={testId} data-scrubbing={state.scrubbing || undefined} data-disabled={disabled || undefined}>
      {label !== undefined && (
        <span className="numeric-field-label numeric-field-scrub" data-testid={testId && `${testId}-label`} {...scrubHandlers}>
          {label}
        </span>
      )}
      <input
        ref={inputRef}
        className="numeric-field-input"
        data-testid={testId && `${testId}-input`}
        type="text"
        inputMode="decimal"
        spellCheck={false}
        autoComplete="off"
        aria-label={ariaLabel}
        placeholder={placeholder}
        disabled={disabled}
        value={state.text}
        onFocus={() => controller.focus()}
        onBlur={() => controller.blur()}
        onChange={(event) => controller.input(event.target.value)}
        onKeyDown={(event) => {
          const outcome = controller.keyDown({
            key: event.key,
            shiftKey: event.shiftKey,
            isComposing: event.nativeEvent.isComposing,
          });
          if (outcome.handled) event.preventDefault();
          if (outcome.blur) event.currentTarget.blur();
        }}
      />
      {unit !== undefined && (
        <span className="numeric-field-unit numeric-field-scrub" data-testid={testId && `${testId}-unit`} {...scrubHandlers}>
          {unit}
        </span>
      )}
    </div>
  );
}
