// The mutual-fund screen: the canvas of the fund widgets, with the PIN form over it when asked.
import { useParams } from "react-router";

import { FundCanvas } from "../../components/widget/stock_canvas";
import { PinForm } from "../../components/pin/pin_form";

export function MutualScreen() {
  const params = useParams();
  return (
    <section data-screen="MutualScreen" data-params={JSON.stringify(params)} style={{ height: "100%" }}>
      <FundCanvas pinForm={(close) => <PinForm onClose={close} />} />
    </section>
  );
}
