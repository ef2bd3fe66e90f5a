// Detail Portfolio.
import { PortfolioDetailWidget } from "./fund_portfolio_widgets";

export default PortfolioDetailWidget;
